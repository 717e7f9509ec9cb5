// baobei-cli harvest CATEGORY_URL: the desktop program's start-up without windows, then the
// direct category harvest. Standard output holds only the result: the item page addresses and
// the count line; everything else goes to standard error.
#include "cli/cli_harvest.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "app/startup_exchange.h"
#include "cli/cli_commands.h"
#include "cli/cli_frontend.h"
#include "common/frontend.h"
#include "harvest/category_address.h"
#include "harvest/category_commands.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/rules_request.h"
#include "util/digest.h"
#include "util/gbk.h"
#include "util/gbk_text.h"

namespace {

constexpr int STAMP_SIZE = 16;

// A GBK text as UTF-8 lines on standard error, CR LF as plain line breaks.
void print_error_lines(const char* gbk_text) {
    std::string text = utf8_from_gbk(gbk_text);
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    fprintf(stderr, "%s\n", out.c_str());
}

// The command-line front end with its log on standard error, keeping standard output for the
// result.
struct harvest_frontend : cli_frontend {
    void status_log(const char* text) override {
        char stamp[STAMP_SIZE] = "";
        format_time_now(stamp, sizeof stamp);
        fprintf(stderr, "%s ", stamp);
        print_error_lines(text);
    }
};

// The result box on standard error as it fills; the result itself is left to the caller.
struct cli_harvest_view : harvest_view {
    bool login_option = false;  // what the dialog would show, for the no-items hint

    void clear_result() override {}
    void append_result_line(const char* text) override { print_error_lines(text); }
    void set_count_label(const char*) override {}
    void enable_add_button(bool) override {}
    bool login_option_shown() override { return login_option; }
    void show_result(const category_harvest&) override {}
};

const char* const USAGE = "usage: baobei-cli harvest CATEGORY_URL\n";

// Start-up as in the desktop program, its lines on standard error; then the startup exchange,
// which ends the command itself when the service refuses or cannot be reached.
int start_up() {
    startup_report report;
    if (startup_prepare(&report) < 0) return 0;
    for (const std::string& line : report.log_lines) fprintf(stderr, "%s\n", line.c_str());
    startup_exchange();
    return 1;
}

void print_result(const category_harvest& harvest) {
    int count = harvested_ids_count(harvest.ids);
    for (int i = 0; i < count; i++)
        printf("%s\n",
               harvest_item_page_address(harvested_id_at(harvest.ids, i), harvest.is_mall).c_str());
    printf("共 %d 个宝贝\n", count);
    fflush(stdout);
}

}  // namespace

int cli_run_harvest(const std::string& utf8_address, category_harvest* harvest) {
    frontend* front = app_frontend();
    std::string message;
    if (harvest_rules_fetch(harvest_fetch, &message) != 1) {
        front->message_box(box_owner::main_window, GBK_TEXT("错误"), box_icon::error,
                           box_buttons::ok, message.c_str());
        return 0;
    }
    const harvest_rules& rules = *harvest_rules_current();
    std::string address = category_address_input(gbk_from_utf8(utf8_address.c_str()));
    if (!category_address_accepted(rules, address)) {
        front->message_box(box_owner::add_category_dialog, GBK_TEXT("提示"), box_icon::warning,
                           box_buttons::ok, GBK_TEXT("请输入一个正确的宝贝分类地址"));
        return 0;
    }
    cli_harvest_view view;
    view.login_option = login_option_available(rules);
    harvest_outcome outcome =
        harvest_direct(address, rules, harvest, &view, default_harvest_hooks());
    if (outcome != harvest_outcome::shown) return 0;
    if (harvested_ids_count(harvest->ids) == 0) {
        fprintf(stderr, "共 0 个宝贝\n");
        return 0;
    }
    return 1;
}

int cli_harvest(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        fputs(USAGE, stderr);
        return CLI_STATUS_USAGE;
    }
    harvest_frontend front;
    set_app_frontend(&front);
    if (!start_up()) return front.finish(CLI_STATUS_FAILED);
    category_harvest harvest;
    if (!cli_run_harvest(argv[1], &harvest)) return front.finish(CLI_STATUS_FAILED);
    print_result(harvest);
    return front.finish(CLI_STATUS_OK);
}
