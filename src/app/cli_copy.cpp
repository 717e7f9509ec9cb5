/*
 * Prints a notice to stderr and returns 2, ignoring its arguments.
 */
#include <cstdio>

#include "app/cli_commands.h"

int cli_copy(int, char**) {
    fprintf(stderr, "copy: not available yet\n");
    return 2;
}
