// `baobei-cli check PACKAGE.csv...`: reads each package and prints what the seller tool's import
// would refuse or mangle.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "package/package_checks.h"

namespace {

// A package that cannot be read as one at all.
constexpr int CHECK_STATUS_UNREADABLE = 2;

}  // namespace

int cli_check(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: baobei-cli check PACKAGE.csv [PACKAGE2.csv ...]\n");
        return CLI_STATUS_USAGE;
    }
    long items = 0, problems = 0;
    bool unreadable = false;
    for (int i = 1; i < argc; i++) {
        // With several packages each one's lines follow its name.
        if (argc > 2) printf("%s:\n", argv[i]);
        long file_items = 0;
        std::string error;
        const int read = check_package_file(
            argv[i],
            [&](const package_problem& problem) {
                printf("%s\n", format_package_problem(problem).c_str());
                problems++;
            },
            &file_items, nullptr, &error);
        items += file_items;
        if (read < 0) {
            fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            unreadable = true;
        }
    }
    printf("共 %ld 个宝贝, %ld 个问题\n", items, problems);
    fflush(stdout);
    if (unreadable) return CHECK_STATUS_UNREADABLE;
    return problems > 0 ? CLI_STATUS_FAILED : CLI_STATUS_OK;
}
