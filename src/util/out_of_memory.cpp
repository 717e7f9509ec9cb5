#include "util/out_of_memory.h"

#include <unistd.h>

#include <cstdio>

[[noreturn]] void fatal_out_of_memory(const char* operation) {
    // No allocation from here on: the message is formatted into a fixed area.
    char line[256];
    int n = snprintf(line, sizeof line, "内存不足: %s\n", operation ? operation : "");
    if (n > 0) {
        ssize_t ignored =
            write(STDERR_FILENO, line, n < int(sizeof line) ? size_t(n) : sizeof line - 1);
        (void)ignored;
    }
    _exit(255);
}
