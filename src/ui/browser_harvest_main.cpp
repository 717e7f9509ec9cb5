// baobei-browser-harvest [--idle-timeout-ms N] CATEGORY_URL: the category harvest's browser path
// without windows, as `baobei-cli harvest --browser` runs it. The same start-up as baobei-cli;
// the item page addresses and "共 N 个宝贝" on standard output and status 0, or the result lines
// (and the page the user would have to act on) on standard error and status 1. A program of its
// own, so that only this command starts the browser engine.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/harvest_console.h"
#include "harvest/harvest_state.h"
#include "ui/browser_profile.h"
#include "ui/offscreen_harvest.h"

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

struct options {
    std::string address;  // UTF-8
    int idle_timeout_ms = OFFSCREEN_IDLE_TIMEOUT_MS;
};

bool parse_options(int argc, char** argv, options* out) {
    int i = 1;
    if (i + 1 < argc && strcmp(argv[i], "--idle-timeout-ms") == 0) {
        char* end = nullptr;
        long value = strtol(argv[i + 1], &end, 10);
        if (*argv[i + 1] == '\0' || *end != '\0' || value <= 0 || value > 24L * 3600 * 1000)
            return false;
        out->idle_timeout_ms = static_cast<int>(value);
        i += 2;
    }
    if (i != argc - 1 || argv[i][0] == '-') return false;
    out->address = argv[i];
    return true;
}

int harvest(const options& chosen) {
    if (!harvest_console_start_up()) return STATUS_FAILED;
    std::string address;
    const harvest_rules* rules = harvest_console_prepare(chosen.address, &address);
    if (!rules) return STATUS_FAILED;
    category_harvest result;
    if (!offscreen_browser_harvest(address, *rules, &result, chosen.idle_timeout_ms))
        return STATUS_FAILED;
    if (!harvest_found_items(result)) return STATUS_FAILED;
    print_harvest_result(result);
    return STATUS_OK;
}

}  // namespace

int main(int argc, char** argv) {
    options chosen;
    if (!parse_options(argc, argv, &chosen)) {
        fputs("usage: baobei-browser-harvest [--idle-timeout-ms N] CATEGORY_URL\n", stderr);
        return STATUS_USAGE;
    }
    prepare_web_engine(true);
    QApplication app(argc, argv);
    console_frontend front;
    set_app_frontend(&front);
    int status = harvest(chosen);
    set_app_frontend(nullptr);
    fflush(nullptr);
    return status;
}
