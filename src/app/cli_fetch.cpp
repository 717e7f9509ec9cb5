/*
 * Both commands print a notice to stderr and return 2, ignoring their arguments.
 */
#include <cstdio>

#include "app/cli_commands.h"

int cli_fetch(int, char**) {
    fprintf(stderr, "fetch: not available yet\n");
    return 2;
}

int cli_fetch_image(int, char**) {
    fprintf(stderr, "fetch-image: not available yet\n");
    return 2;
}
