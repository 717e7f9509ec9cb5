#include "app/main_controls.h"

#include <cstdio>

int main_control_rules(int rows, int selected, export_state package_state,
                       main_control_states* out) {
    if (package_state == export_state::running) {
        *out = main_control_states{};
        return 1;
    }
    if (package_state != export_state::idle) return 0;
    out->add_items = true;
    out->select_all = rows > 0 && selected < rows;
    out->invert_selection = rows > 0 && selected > 0;
    out->delete_selected = selected > 0;
    out->with_rows = rows > 0;
    out->options = true;
    return 1;
}

void selection_text(int selected, char* out, size_t size) {
    if (selected > 0)
        snprintf(out, size, "选中 %d 个宝贝", selected);
    else if (size > 0)
        out[0] = '\0';
}
