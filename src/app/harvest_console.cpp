/*
 * Carries a category harvest through its steps on a terminal: start-up, then fetching the rules
 * and checking the address, then writing out the result. Messages go to standard error or through
 * the given ports, which leaves standard output with just the item addresses and the closing
 * count, fit for a pipe.
 */
#include "app/harvest_console.h"

#include <cstdio>

#include "app/startup.h"
#include "app/startup_exchange.h"
#include "harvest/category_address.h"
#include "harvest/category_commands.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/rules_request.h"
#include "util/console_lines.h"
#include "util/gbk.h"
#include "util/gbk_text.h"
#include "workspace/workspace.h"

void print_error_lines(const char* gbk_text) {
    fprintf(stderr, "%s\n", terminal_text(utf8_from_gbk(gbk_text)).c_str());
}

startup_outcome harvest_console_start_up(workspace& space, const ports& to_user) {
    startup_report report;
    // A negative result ends here with code -1, before the report's lines are printed and before
    // the exchange is tried.
    if (startup_prepare(space, to_user, &report) < 0) return {false, -1, ""};
    for (const std::string& line : report.log_lines) fprintf(stderr, "%s\n", line.c_str());
    return startup_exchange(to_user);
}

const harvest_rules* harvest_console_prepare(prompt_port* asker, const std::string& utf8_address,
                                             std::string* address) {
    std::string message;
    if (harvest_rules_fetch(harvest_fetch, &message) != 1) {
        (void)asker->ask(notice("错误", box_icon::error, message));
        return nullptr;
    }
    // Read after the fetch has returned 1. The address is stored before it is tested, so after a
    // null return *address may hold the refused text; callers go by the returned pointer.
    const harvest_rules* rules = harvest_rules_current();
    *address = category_address_input(gbk_from_utf8(utf8_address.c_str()));
    if (!category_address_accepted(*rules, *address)) {
        (void)asker->ask(
            notice("提示", box_icon::warning, GBK_TEXT("请输入一个正确的宝贝分类地址")));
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
    // The message for an empty harvest goes to standard error, so standard output stays empty if
    // the caller then skips print_harvest_result.
    if (harvested_ids_count(harvest.ids) > 0) return true;
    fprintf(stderr, "共 0 个宝贝\n");
    return false;
}
