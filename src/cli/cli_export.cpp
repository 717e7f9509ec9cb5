#include "cli/cli_export.h"

#include <strings.h>
#include <unistd.h>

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
    // An empty parent means a bare file name, so there is no folder to make.
    if (parent.empty() || std::filesystem::is_directory(parent, error)) return 1;
    std::filesystem::create_directories(parent, error);
    if (!error) return 1;
    fprintf(stderr, "copy: cannot create the folder %s: %s\n", parent.c_str(),
            error.message().c_str());
    return 0;
}

namespace fs = std::filesystem;

// What stands at `path`: nothing, a folder, or another kind of file.
enum class standing { nothing, folder, other };
standing what_stands(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return standing::nothing;
    if (error) return standing::other;
    return fs::is_directory(status) ? standing::folder : standing::other;
}

// Whether a regular file may stand at `path`: nothing there, or a regular file to replace.
bool room_for_file(const fs::path& path) {
    std::error_code error;
    return what_stands(path) == standing::nothing || fs::is_regular_file(path, error);
}

}  // namespace

std::string out_path_refusal(const std::string& out_path) {
    if (out_path.empty() || out_path.back() == '/') return "it names a folder";
    if (what_stands(out_path) == standing::folder) return "it names a folder";
    std::string package = out_path;
    const size_t suffix = package.size() >= 4 ? package.size() - 4 : 0;
    if (package.size() < 4 || strcasecmp(package.c_str() + suffix, ".csv") != 0) package += ".csv";
    if (!room_for_file(package)) return "something that is no regular file stands at " + package;
    const fs::path folder = fs::path(package).replace_extension();
    if (what_stands(folder) == standing::other)
        return "a file stands where the picture folder " + folder.string() + " goes";
    // The nearest folder that exists above the package must let the rest be made in it.
    fs::path above = fs::path(package).parent_path();
    while (!above.empty() && what_stands(above) == standing::nothing) above = above.parent_path();
    if (above.empty()) above = "/";
    if (what_stands(above) != standing::folder) return above.string() + " is no folder";
    if (access(above.c_str(), W_OK | X_OK) != 0) return above.string() + " cannot be written";
    return "";
}

int cli_export_package(workspace& space, cli_ports& to_user, const std::string& out_path,
                       const export_options& options, const export_rules& rules) {
    if (!make_parent_folders(out_path)) return CLI_STATUS_FAILED;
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
