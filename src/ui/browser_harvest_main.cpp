// baobei-browser-harvest [--idle-timeout-ms N] [--deadline-ms N] CATEGORY_URL: the category
// harvest's browser path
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
#include "workspace/workspace.h"

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;
constexpr int STATUS_FATAL = 255;  // what the desktop program ends with as -1

// The longest time either limit may be given.
constexpr long MAX_LIMIT_MS = 24L * 3600 * 1000;

struct options {
    std::string address;  // UTF-8
    int idle_timeout_ms = OFFSCREEN_IDLE_TIMEOUT_MS;
    long long deadline_ms = HARVEST_DEADLINE_MS;
};

// A time limit in ms: digits only, 1 to MAX_LIMIT_MS. 0 when it is not one.
long limit_of(const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value <= 0 || value > MAX_LIMIT_MS) return 0;
    return value;
}

bool parse_options(int argc, char** argv, options* out) {
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        const long value = limit_of(argv[i + 1]);
        if (value == 0) return false;
        if (strcmp(argv[i], "--idle-timeout-ms") == 0) {
            out->idle_timeout_ms = static_cast<int>(value);
        } else if (strcmp(argv[i], "--deadline-ms") == 0) {
            out->deadline_ms = value;
        } else {
            return false;
        }
    }
    if (i != argc - 1 || argv[i][0] == '-') return false;
    out->address = argv[i];
    return true;
}

int harvest(const options& chosen) {
    console_ports front;
    workspace space(front.all());
    route_log_lines(&front);
    const startup_outcome started = harvest_console_start_up(space, front.all());
    if (!started.go_on) return started.exit_code < 0 ? STATUS_FATAL : STATUS_FAILED;
    std::string address;
    const harvest_rules* rules = harvest_console_prepare(&front, chosen.address, &address);
    if (!rules) return STATUS_FAILED;
    category_harvest result;
    if (!offscreen_browser_harvest(address, *rules, &result, chosen.idle_timeout_ms,
                                   chosen.deadline_ms))
        return STATUS_FAILED;
    if (!harvest_found_items(result)) return STATUS_FAILED;
    print_harvest_result(result);
    return STATUS_OK;
}

}  // namespace

int main(int argc, char** argv) {
    options chosen;
    if (!parse_options(argc, argv, &chosen)) {
        fputs(
            "usage: baobei-browser-harvest [--idle-timeout-ms N] [--deadline-ms N] CATEGORY_URL\n",
            stderr);
        return STATUS_USAGE;
    }
    prepare_web_engine(true);
    QApplication app(argc, argv);
    const int status = harvest(chosen);
    route_log_lines(nullptr);
    fflush(nullptr);
    return status;
}
