/*
 * Decides what the Add Items dialog does with pasted text. add_items_collect turns the text into a
 * list of ids or a reason for refusal, and add_items_submit hands an accepted list to the loader.
 * The remaining functions translate outcomes and the state of the run for the dialog.
 */
#include "acquire/add_items.h"

#include <vector>

#include "acquire/item_ids.h"
#include "acquire/item_loader.h"
#include "acquire/load_run.h"
#include "common/frontend.h"
#include "util/containers.h"
#include "util/gbk_text.h"
#include "util/text.h"

add_items_outcome add_items_collect(const std::string& text, ptr_array** ids) {
    *ids = nullptr;
    // trim works on a zero-terminated buffer, so the const text is copied; `trimmed` points into
    // this copy and is valid only while it lives.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    const char* trimmed = trim(copy.data());
    if (!*trimmed) return add_items_outcome::empty_text;

    ptr_array* found = recognise_item_ids(trimmed);
    // Null means that recognition itself failed; a text without addresses gives an empty list
    // instead.
    if (!found) return add_items_outcome::not_started;
    // 1000 ids pass and 1001 are refused as a whole, not cut to the limit.
    if (found->count == 0 || found->count > ADD_ITEMS_LIMIT) {
        // The outcome is worked out before the list is freed, since it reads the count.
        add_items_outcome outcome =
            found->count == 0 ? add_items_outcome::no_address : add_items_outcome::too_many;
        ptr_array_free(found, 1);
        return outcome;
    }
    *ids = found;
    return add_items_outcome::started;
}

add_items_outcome add_items_submit(const std::string& text, load_run* run) {
    ptr_array* ids = nullptr;
    add_items_outcome outcome = add_items_collect(text, &ids);
    if (outcome != add_items_outcome::started) return outcome;
    if (!item_loader_start(ids, box_owner::add_items_dialog, run)) {
        frontend* front = app_frontend();
        front->message_box(box_owner::main_window, GBK_TEXT("提示"), box_icon::error,
                           box_buttons::ok, GBK_TEXT("启动工作线程失败"));
        front->end_process(-1);
        return add_items_outcome::not_started;
    }
    return add_items_outcome::started;
}

const char* add_items_warning(add_items_outcome outcome) {
    switch (outcome) {
        case add_items_outcome::empty_text:
            return GBK_TEXT("请输入宝贝地址");
        case add_items_outcome::no_address:
            return GBK_TEXT("请输入正确的宝贝地址");
        case add_items_outcome::too_many:
            return GBK_TEXT("一次最多可以添加1000个宝贝。");
        // Covers `started` and `not_started`; for a thread that failed to start, add_items_submit
        // has already shown its own box.
        default:
            return nullptr;
    }
}

int add_items_button_action(const load_run& run) {
    const load_state state = run.state();
    if (state == load_state::idle) return 1;
    if (state == load_state::running) return 2;
    return 0;
}

void add_items_request_stop(load_run* run) {
    (void)run->request_stop();
}

void add_items_reset(load_run* run) {
    (void)run->end();
}
