// The enabling rules of the main window's list commands, without widgets.
#pragma once

#include <cstddef>

#include "export/export_control.h"
#include "model/list_filter.h"

// Enabled state of each rule-driven control.
struct main_control_states {
    bool add_items;         // "添加宝贝" and "添加宝贝分类"
    bool select_all;        // "全选"
    bool invert_selection;  // "反选"
    bool delete_selected;   // "删除选中的宝贝"
    bool with_rows;         // "导出宝贝地址", "清空宝贝", "生成淘宝数据包(CSV)"
    bool options;           // the four option check boxes
};

// The states for `rows` rows of which `selected` are selected. Returns 1 with `out` filled for
// the export states idle and running; 0 for the others (paused, asking, stopping), where the
// controls keep what they have.
[[nodiscard]] int main_control_rules(int rows, int selected, export_state package_state,
                                     main_control_states* out);

// Status bar part 1: "选中 %d 个宝贝" when something is selected, else empty (UTF-8).
void selection_text(int selected, char* out, size_t size);
