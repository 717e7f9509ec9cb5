// baobei-cli harvest CATEGORY_URL: the desktop program's start-up without windows, then the
// direct category harvest. Standard output holds only the result: the item page addresses and
// the count line; everything else goes to standard error. With --browser, the offscreen browser
// harvest program runs in its place.
#include "cli/cli_harvest.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/harvest_console.h"
#include "app/startup.h"
#include "cli/cli_commands.h"
#include "cli/cli_ports.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "workspace/workspace.h"

namespace {

// The offscreen browser harvest: a program of its own beside this one, so that this program
// neither links nor starts the browser engine.
constexpr const char* BROWSER_HARVEST_PROGRAM = "baobei-browser-harvest";

// The command-line ports with the log on standard error, keeping standard output for the
// result.
struct harvest_ports : cli_ports {
    harvest_ports() { log_stream = stderr; }
};

const char* const USAGE =
    "usage: baobei-cli harvest CATEGORY_URL\n"
    "       baobei-cli harvest --browser [--idle-timeout-ms N] [--deadline-ms N] CATEGORY_URL\n";

// Runs the offscreen browser harvest in place of this process, with the arguments after
// "--browser" and the same standard streams; its status becomes this command's.
int run_browser_harvest(int argc, char** argv) {
    const std::string program = browser_harvest_program();
    std::vector<char*> arguments{const_cast<char*>(program.c_str())};
    for (int i = 2; i < argc; i++) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    fflush(nullptr);
    execv(program.c_str(), arguments.data());
    fprintf(stderr, "%s: %s\n", program.c_str(), strerror(errno));
    return CLI_STATUS_FAILED;
}

}  // namespace

std::string browser_harvest_program() {
    const std::string program = program_path();
    return program.empty() ? BROWSER_HARVEST_PROGRAM
                           : app_dir_of(program) + "/" + BROWSER_HARVEST_PROGRAM;
}

int cli_run_harvest(prompt_port* asker, const std::string& utf8_address,
                    category_harvest* harvest) {
    std::string address;
    const harvest_rules* rules = harvest_console_prepare(asker, utf8_address, &address);
    if (!rules) return 0;
    console_harvest_view view;
    view.login_option = login_option_available(*rules);
    harvest_outcome outcome =
        harvest_direct(address, *rules, harvest, &view, default_harvest_hooks());
    if (outcome != harvest_outcome::shown) return 0;
    return harvest_found_items(*harvest) ? 1 : 0;
}

int cli_harvest(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--browser") == 0) return run_browser_harvest(argc, argv);
    if (argc != 2 || argv[1][0] == '-') {
        fputs(USAGE, stderr);
        return CLI_STATUS_USAGE;
    }
    harvest_ports front;
    workspace space(front.all());
    const startup_outcome started = harvest_console_start_up(space, front.all());
    if (!started.go_on) return front.finish(cli_status_of_end(started.exit_code));
    category_harvest harvest;
    if (!cli_run_harvest(&front, argv[1], &harvest)) return front.finish(CLI_STATUS_FAILED);
    print_harvest_result(harvest);
    return front.finish(CLI_STATUS_OK);
}
