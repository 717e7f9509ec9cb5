/*
 * Does the work around a category harvest in a terminal program: start-up, then the rules and the
 * address check, then printing what was found. Notices go to the front end or to standard error,
 * which leaves standard output as plain data for another program to read. Texts for boxes are GBK,
 * while the address comes in and the results go out as UTF-8.
 */
#include "app/harvest_console.h"

#include <cstdio>

#include "app/startup.h"
#include "app/startup_exchange.h"
#include "common/item_row.h"
#include "harvest/category_address.h"
#include "harvest/category_commands.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/rules_request.h"
#include "util/console_lines.h"
#include "util/gbk.h"
#include "util/gbk_text.h"

void print_error_lines(const char* gbk_text) {
    fprintf(stderr, "%s\n", terminal_text(utf8_from_gbk(gbk_text)).c_str());
}

int harvest_console_start_up() {
    startup_report report;
    // A negative result ends here before the report's lines are printed and before the exchange.
    if (startup_prepare(&report) < 0) return 0;
    for (const std::string& line : report.log_lines) fprintf(stderr, "%s\n", line.c_str());
    startup_exchange();
    return 1;
}

const harvest_rules* harvest_console_prepare(const std::string& utf8_address,
                                             std::string* address) {
    frontend* front = app_frontend();
    std::string message;
    // The rules come first because the address is checked against them.
    if (harvest_rules_fetch(harvest_fetch, &message) != 1) {
        front->message_box(box_owner::main_window, GBK_TEXT("错误"), box_icon::error,
                           box_buttons::ok, message.c_str());
        return nullptr;
    }
    const harvest_rules* rules = harvest_rules_current();
    *address = category_address_input(gbk_from_utf8(utf8_address.c_str()));
    // *address is already set at this point, so it holds the address read even when null is
    // returned for a mismatch.
    if (!category_address_accepted(*rules, *address)) {
        front->message_box(box_owner::add_category_dialog, GBK_TEXT("提示"), box_icon::warning,
                           box_buttons::ok, GBK_TEXT("请输入一个正确的宝贝分类地址"));
        return nullptr;
    }
    return rules;
}

void print_harvest_result(const category_harvest& harvest) {
    int count = harvested_ids_count(harvest.ids);
    for (int i = 0; i < count; i++)
        printf("%s\n",
               harvest_item_page_address(harvested_id_at(harvest.ids, i), harvest.is_mall).c_str());
    printf("共 %d 个宝贝\n", count);
    fflush(stdout);
}

bool harvest_found_items(const category_harvest& harvest) {
    if (harvested_ids_count(harvest.ids) > 0) return true;
    // The zero count goes to standard error, so a caller that stops on false leaves standard
    // output empty.
    fprintf(stderr, "共 0 个宝贝\n");
    return false;
}
