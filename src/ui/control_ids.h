// The numbers of the platform the window keeps for its controls and its boxes: command ids of
// the main window's buttons and check boxes, and the dialog results of a box. They stay inside
// the window; the rest of the program speaks of named answers (common/ports.h).
#pragma once

#include "common/ports.h"

// Answers, numbered as the platform's dialog results.
enum box_answer { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };

// The named answer of a dialog result, and back.
inline answer answer_of(int box_result) {
    switch (box_result) {
        case ANSWER_YES:
            return answer::yes;
        case ANSWER_NO:
            return answer::no;
        case ANSWER_CANCEL:
            return answer::cancel;
        default:
            return answer::ok;
    }
}
inline int box_result_of(answer given) {
    switch (given) {
        case answer::yes:
            return ANSWER_YES;
        case answer::no:
            return ANSWER_NO;
        case answer::cancel:
            return ANSWER_CANCEL;
        case answer::ok:
            break;
    }
    return ANSWER_OK;
}

// The main window's buttons and check boxes, by their command ids.
enum class control_id {
    add_items = 36101,
    add_category = 36102,
    select_all = 36104,
    invert_selection = 36105,
    delete_selected = 36106,
    export_addresses = 36107,
    clear_items = 36108,
    option_properties = 36111,     // "下载宝贝属性"
    option_sku_images = 36112,     // "下载规格图片"
    option_wireless_desc = 36113,  // "下载手机端宝贝描述"
    option_remove_links = 36114,   // "删除宝贝描述中链接"
    generate_package = 36115,
    pause = 36116,
    stop = 36117,
};
