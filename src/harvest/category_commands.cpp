/*
 * Tests an address against the category pattern and hands the harvested ids to the item loader,
 * ending the process when the loader cannot start.
 */
#include "harvest/category_commands.h"

#include "acquire/item_loader.h"
#include "common/frontend.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "util/gbk_text.h"

bool category_address_accepted(const harvest_rules& rules, const std::string& address) {
    // Only a result of exactly 1 accepts the address; any other value refuses it.
    return pattern_found(rule_text(rules, RULE_CATEGORY_PATTERN), address) == 1;
}

int category_add_start(const category_harvest& harvest, load_run* run) {
    if (item_loader_start(harvested_ids_copy(harvest.ids), box_owner::add_category_dialog, run))
        return 1;
    frontend* front = app_frontend();
    front->message_box(box_owner::add_category_dialog, GBK_TEXT("提示"), box_icon::error,
                       box_buttons::ok, GBK_TEXT("启动工作线程失败"));
    front->end_process(-1);
    return 0;
}
