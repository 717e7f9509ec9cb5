#include "cli/cli_export.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_ports.h"
#include "net/socket_pool.h"
#include "workspace/workspace.h"

namespace {

// Makes the folders above the package file; 0 (reported) when that fails.
int make_parent_folders(const std::string& package_path) {
    const std::filesystem::path parent = std::filesystem::path(package_path).parent_path();
    std::error_code error;
    if (parent.empty() || std::filesystem::is_directory(parent, error)) return 1;
    std::filesystem::create_directories(parent, error);
    if (!error) return 1;
    fprintf(stderr, "copy: cannot create the folder %s: %s\n", parent.c_str(),
            error.message().c_str());
    return 0;
}

}  // namespace

int cli_export_package(workspace& space, cli_ports& to_user, const std::string& out_path,
                       const export_options& options, const export_rules& rules) {
    if (!make_parent_folders(out_path)) return CLI_STATUS_FAILED;
    if (!IsMagickWandInstantiated()) MagickWandGenesis();
    socket_pool_init();
    // Rows listed without the copy command count as asked for.
    to_user.items_requested = std::max(to_user.items_requested, space.list().size());
    export_request request;
    request.options = options;
    request.rules = rules;
    request.path = out_path;
    const export_result result = space.run_export(request);
    to_user.items_written = result.written;
    to_user.items_without_main = result.without_main;
    if (result.end_program && *result.end_program != 0)
        return cli_status_of_end(*result.end_program);
    if (result.outcome != export_outcome::written) {
        fprintf(stderr, "copy: the package was not written\n");
        return CLI_STATUS_FAILED;
    }
    return CLI_STATUS_OK;
}
