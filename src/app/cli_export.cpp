/*
 * Prints a notice to stderr and returns 2, whatever the options.
 */
#include <cstdio>

#include "app/cli_export.h"

int cli_export_package(const cli_export_options&) {
    fprintf(stderr, "copy --out: export not available yet\n");
    return 2;
}
