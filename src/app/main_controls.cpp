/*
 * Maps the list's counts and the export's phase to what the controls show, and formats the
 * selection count. Nothing is remembered between calls. Both branches start from the struct's
 * defaults and set only what differs, so changing a default there changes the result here.
 */
#include "app/main_controls.h"

#include <cstdio>

main_control_states main_control_rules(int rows, int selected, export_phase phase, bool closing,
                                       bool can_undo) {
    main_control_states out;
    // The file dialog of an export is open over the window: nothing else can be pressed, and
    // the list has not been taken yet.
    const bool idle = phase == export_phase::idle || phase == export_phase::choosing;
    if (idle) {
        out.add_items = true;
        // With 5 rows, 3 selected still leaves something to select; with 5 selected it is off.
        out.select_all = rows > 0 && selected < rows;
        out.invert_selection = rows > 0 && selected > 0;
        out.delete_selected = selected > 0;
        out.with_rows = rows > 0;
        out.options = true;
        out.rules_menu = true;
        out.undo = can_undo;
        out.generate_enabled = rows > 0 && phase == export_phase::idle && !closing;
        return out;
    }
    out.generate_shown = false;
    out.pause_shown = out.stop_shown = true;
    out.pause_says_resume = phase == export_phase::paused;
    const bool steerable = phase == export_phase::running || phase == export_phase::paused;
    out.pause_enabled = steerable && !closing;
    // In asking, an export can be stopped but not paused; in writing, neither.
    out.stop_enabled = (steerable || phase == export_phase::asking) && !closing;
    out.close_enabled = phase != export_phase::writing && !closing;
    return out;
}

// A size of 0 writes nothing; a text too long for size is cut and still terminated.
void selection_text(int selected, char* out, size_t size) {
    if (selected > 0)
        snprintf(out, size, "选中 %d 个宝贝", selected);
    else if (size > 0)
        out[0] = '\0';
}
