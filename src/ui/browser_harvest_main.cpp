// baobei-browser-harvest [--idle-timeout-ms N] [--deadline-ms N] CATEGORY_URL: the category
// harvest's browser path without windows, as `baobei-cli harvest --browser` runs it. The same
// start-up as baobei-cli; the item page addresses and "共 N 个宝贝" on standard output and
// status 0, or the result lines (and the page the user would have to act on) on standard error
// and status 1.
// baobei-browser-harvest --pages [--timeout-ms N] [--security-prefix TEXT]: the page source's
// visits for `baobei-cli copy --source page`, requests on standard input and answers on standard
// output (ui/offscreen_pages.h); the command line has made the start-up, so this mode only finds
// the browser profile (BAOBEI_DATA_DIR, or beside the program).
// A program of its own, so that only these commands start the browser engine.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/harvest_console.h"
#include "app/startup.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "harvest/harvest_state.h"
#include "ui/browser_profile.h"
#include "ui/offscreen_harvest.h"
#include "ui/offscreen_pages.h"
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
    bool pages = false;  // the page source's visits instead of a harvest
    page_visit_limits limits{PAGE_TIMEOUT_MS_DEFAULT, settings_defaults().SECURITY_PAGE_PREFIX};
};

// A time limit in ms: digits only, 1 to MAX_LIMIT_MS. 0 when it is not one.
long limit_of(const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value <= 0 || value > MAX_LIMIT_MS) return 0;
    return value;
}

// --pages [--timeout-ms N] [--security-prefix TEXT]
bool parse_page_options(int argc, char** argv, options* out) {
    out->pages = true;
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc) return false;
        if (strcmp(argv[i], "--timeout-ms") == 0) {
            const long value = limit_of(argv[i + 1]);
            if (value < PAGE_TIMEOUT_MS_MIN || value > PAGE_TIMEOUT_MS_MAX) return false;
            out->limits.timeout_ms = static_cast<int>(value);
        } else if (strcmp(argv[i], "--security-prefix") == 0) {
            out->limits.security_prefix = argv[i + 1];
        } else {
            return false;
        }
    }
    return true;
}

bool parse_options(int argc, char** argv, options* out) {
    if (argc >= 2 && strcmp(argv[1], "--pages") == 0) return parse_page_options(argc, argv, out);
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

int visit_pages(const options& chosen) {
    // The profile is found as the command line found its data folder.
    set_app_dir(app_dir_of(program_path()).c_str());
    return offscreen_page_visits(stdin, stdout, chosen.limits) == 0 ? STATUS_OK : STATUS_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    options chosen;
    if (!parse_options(argc, argv, &chosen)) {
        fputs(
            "usage: baobei-browser-harvest [--idle-timeout-ms N] [--deadline-ms N] CATEGORY_URL\n"
            "       baobei-browser-harvest --pages [--timeout-ms N] [--security-prefix TEXT]\n",
            stderr);
        return STATUS_USAGE;
    }
    prepare_web_engine(true);
    QApplication app(argc, argv);
    const int status = chosen.pages ? visit_pages(chosen) : harvest(chosen);
    route_log_lines(nullptr);
    fflush(nullptr);
    return status;
}
