// baobei-cli copy: the desktop program's start-up without windows, then the Add Items path
// (recognition and the item loading worker) and, with --out, the package export.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "acquire/add_items.h"
#include "acquire/item_loader.h"
#include "app/startup.h"
#include "app/startup_exchange.h"
#include "cli/cli_commands.h"
#include "cli/cli_export.h"
#include "cli/cli_frontend.h"
#include "common/shared_state.h"
#include "util/containers.h"
#include "util/gbk.h"

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

struct copy_options {
    failure_answer on_failure = failure_answer::skip;
    std::string out_path;
    std::string from_file;
    std::string addresses;  // the address arguments, one a line
    int export_options[4] = {1, 1, 1, 1};
};

const char* const USAGE =
    "usage: baobei-cli copy [--on-failure retry|skip|cancel] [--out PACKAGE.csv]\n"
    "                       [--no-properties] [--no-sku-images] [--no-wireless-desc]\n"
    "                       [--keep-links] (URL... | --from FILE)\n";

int usage() {
    fputs(USAGE, stderr);
    return STATUS_USAGE;
}

// 1 known flag handled (the index moved past its value), 0 not a flag of copy.
int parse_flag(int argc, char** argv, int* i, copy_options* out) {
    const char* arg = argv[*i];
    const char* const switches[4] = {"--no-properties", "--no-sku-images", "--no-wireless-desc",
                                     "--keep-links"};
    for (int k = 0; k < 4; k++) {
        if (strcmp(arg, switches[k]) == 0) {
            out->export_options[k] = 0;
            return 1;
        }
    }
    if (*i + 1 >= argc) return 0;
    const char* value = argv[*i + 1];
    if (strcmp(arg, "--out") == 0) {
        out->out_path = value;
    } else if (strcmp(arg, "--from") == 0) {
        out->from_file = value;
    } else if (strcmp(arg, "--on-failure") == 0) {
        if (strcmp(value, "retry") == 0) {
            out->on_failure = failure_answer::retry;
        } else if (strcmp(value, "skip") == 0) {
            out->on_failure = failure_answer::skip;
        } else if (strcmp(value, "cancel") == 0) {
            out->on_failure = failure_answer::cancel;
        } else {
            return 0;
        }
    } else {
        return 0;
    }
    ++*i;
    return 1;
}

// 1 parsed, 0 usage error.
int parse_copy_options(int argc, char** argv, copy_options* out) {
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            if (!parse_flag(argc, argv, &i, out)) return 0;
        } else {
            out->addresses += std::string(argv[i]) + "\n";
        }
    }
    // Addresses come from the arguments or from a file, not both.
    return out->addresses.empty() != out->from_file.empty();
}

// Start-up changes the current folder to the program's: relative paths are fixed before.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

// The address text (UTF-8) from the arguments or the file; 0 when the file cannot be read.
int read_addresses(const copy_options& options, std::string* text) {
    if (options.from_file.empty()) {
        *text = options.addresses;
        return 1;
    }
    std::ifstream file(options.from_file, std::ios::binary);
    if (!file) return 0;
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return 1;
}

// Start-up as in the desktop program, its log lines printed; then the startup exchange, which
// ends the command itself when the service refuses or cannot be reached.
int start_up() {
    startup_report report;
    if (startup_prepare(&report) < 0) return 0;
    for (const std::string& line : report.log_lines) cli_print_log_line(line);
    startup_exchange();
    return 1;
}

}  // namespace

int cli_copy(int argc, char** argv) {
    copy_options options;
    if (!parse_copy_options(argc, argv, &options)) return usage();
    std::string text;
    if (!read_addresses(options, &text)) {
        fprintf(stderr, "copy: cannot read %s\n", options.from_file.c_str());
        return STATUS_FAILED;
    }

    cli_frontend front;
    front.on_failure = options.on_failure;
    front.out_path = absolute(options.out_path);
    for (int k = 0; k < 4; k++) front.options[k] = options.export_options[k];
    set_app_frontend(&front);
    if (!start_up()) return STATUS_FAILED;

    ptr_array* ids = nullptr;
    add_items_outcome outcome = add_items_collect(gbk_from_utf8(text.c_str()), &ids);
    if (outcome != add_items_outcome::started) {
        const char* warning = add_items_warning(outcome);
        fprintf(stderr, "copy: %s\n", warning ? utf8_from_gbk(warning).c_str() : "no ids");
        return STATUS_FAILED;
    }
    item_loader_run(ids, box_owner::add_items_dialog);
    if (front.loader_stopped) return STATUS_FAILED;
    if (options.out_path.empty()) return 0;

    cli_export_options export_options{front.out_path.c_str(), {}};
    for (int k = 0; k < 4; k++) export_options.options[k] = options.export_options[k];
    return cli_export_package(export_options);
}
