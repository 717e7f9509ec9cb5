/*
 * Makes the missing folders above the output path, then runs the package worker on the calling
 * thread while the given front end is installed process-wide. The worker fills the written-item
 * counters inside that object, and its finish method later compares them with items_requested, so
 * the export has to run before finish. The folders come first, so a path that cannot be made fails
 * before the image library and the sockets start.
 */
#include "cli/cli_export.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_frontend.h"
#include "export/export_control.h"
#include "export/package_worker.h"
#include "net/socket_pool.h"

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

}  // namespace

int cli_export_package(cli_frontend* front) {
    if (!make_parent_folders(front->out_path)) return CLI_STATUS_FAILED;
    // Skips the library start when an earlier caller has already done it.
    if (!IsMagickWandInstantiated()) MagickWandGenesis();
    socket_pool_init();
    // Rows listed without the copy command count as asked for.
    front->items_requested = std::max(front->items_requested, front->list_row_count());
    frontend* before = app_frontend();
    set_app_frontend(front);
    export_control control;
    const int written =
        package_worker_run(&control, &front->items_written, &front->items_without_main);
    set_app_frontend(before);
    if (written != 1) {
        fprintf(stderr, "copy: the package was not written\n");
        return CLI_STATUS_FAILED;
    }
    return CLI_STATUS_OK;
}
