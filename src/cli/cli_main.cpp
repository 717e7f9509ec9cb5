// baobei-cli: the system without windows, for batch use, scripts and black-box tests.
#include <cstdio>
#include <cstring>

#include "cli/cli_commands.h"

namespace {

// A handler sees its own name as argv[0], so its first argument is argv[1].
struct subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

const subcommand commands[] = {
    {"fetch", cli_fetch},
    {"fetch-image", cli_fetch_image},
    {"copy", cli_copy},
    {"harvest", cli_harvest},
    {"check", cli_check},
    {"page-record", cli_page_record},
};

int usage() {
    fprintf(stderr,
            "usage: baobei-cli fetch [--cookie TEXT] [--no-keep-alive] [--no-redirect] URL\n"
            "       baobei-cli fetch-image URL FILE\n"
            "       baobei-cli copy [options] [--out PACKAGE.csv]\n"
            "                       (URL... | --from FILE | --category CATEGORY_URL)\n"
            "       baobei-cli harvest [--browser [--idle-timeout-ms N] [--deadline-ms N]]\n"
            "                          CATEGORY_URL\n"
            "       baobei-cli check PACKAGE.csv [PACKAGE2.csv ...]\n"
            "       baobei-cli page-record FILE [FILE...]\n");
    // Reached with no subcommand and with an unknown one; the text went to standard error, so a
    // script capturing standard output gets nothing from it.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const subcommand& c : commands) {
        // The whole name must match. For `baobei-cli check a.csv` the handler gets argc 2 and argv
        // {"check", "a.csv"}, and its result becomes the exit status.
        if (strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    return usage();
}
