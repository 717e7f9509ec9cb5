#include "cli/cli_export.h"

#include <wand/MagickWand.h>

#include <cstdio>

#include "cli/cli_frontend.h"
#include "export/package_worker.h"
#include "net/socket_pool.h"

int cli_export_package(cli_frontend* front) {
    if (!IsMagickWandInstantiated()) MagickWandGenesis();
    socket_pool_init();
    frontend* before = app_frontend();
    set_app_frontend(front);
    const int written = package_worker_run();
    set_app_frontend(before);
    if (written != 1) {
        fprintf(stderr, "copy: the package was not written\n");
        return 1;
    }
    return 0;
}
