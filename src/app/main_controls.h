// The enabling rules of the main window's commands, without widgets: the list commands, the
// export's buttons and the close box follow the rows, the selection and the export's phase.
#pragma once

#include <cstddef>

#include "model/list_filter.h"
#include "workspace/workspace.h"

// What each rule-driven control shows.
struct main_control_states {
    bool add_items = false;         // "添加宝贝" and "添加宝贝分类"
    bool select_all = false;        // "全选"
    bool invert_selection = false;  // "反选"
    bool delete_selected = false;   // "删除选中的宝贝"
    bool with_rows = false;         // "导出宝贝地址", "清空宝贝"
    bool options = false;           // the four option check boxes
    bool rules_menu = false;        // "导出规则", "打开数据包"
    bool undo = false;              // "撤销删除"
    // The export's buttons: "生成淘宝数据包(CSV)" while none runs, "暂停"/"继续" and "停止"
    // while one does.
    bool generate_shown = true, generate_enabled = false;
    bool pause_shown = false, pause_enabled = false, pause_says_resume = false;
    bool stop_shown = false, stop_enabled = false;
    bool close_enabled = true;  // the window's close box
};

// The states for `rows` rows of which `selected` are selected (shown ones), in `phase`.
// `closing`: the window was closed during the export, which ends the program when done.
main_control_states main_control_rules(int rows, int selected, export_phase phase, bool closing,
                                       bool can_undo);

// Status bar part 1: "选中 %d 个宝贝" when something is selected, else empty (UTF-8).
void selection_text(int selected, char* out, size_t size);
