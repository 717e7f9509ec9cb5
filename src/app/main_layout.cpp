/*
 * Splits the difference between the window's actual and designed height into shares for list, log
 * and gap, and applies them to one rectangle at a time. Placement adds to the rectangle it is
 * given, so it must start from the designed one; feeding back a placed one would add the growth
 * twice.
 */
#include "app/main_layout.h"

#include <algorithm>

layout_growth main_layout_growth(int extra_width, int extra_height) {
    const int across = extra_width > 0 ? extra_width : 0;
    if (extra_height >= 0) return {across, extra_height / 2, extra_height - extra_height / 2};
    // For -90: the log gives 76, the list 12 and the gap the last 2. Anything beyond
    // LAYOUT_SHRINK_MAX is dropped.
    int short_by = std::min(-extra_height, LAYOUT_SHRINK_MAX);
    const int log = std::min(short_by, LAYOUT_LOG_SHRINK);
    short_by -= log;
    const int list = std::min(short_by, LAYOUT_LIST_SHRINK);
    return {across, -list, -log, -(short_by - list)};
}

int main_layout_fit_height(int designed_height, int room) {
    return std::clamp(room, designed_height - LAYOUT_SHRINK_MAX, designed_height);
}

layout_rect main_layout_place(layout_rect r, grow_rule rule, layout_growth g) {
    switch (rule) {
        case grow_rule::stays:
            return r;
        case grow_rule::right_column:
            return {r.x + g.across, r.y, r.w, r.h};
        case grow_rule::right_below:
            return {r.x + g.across, r.y + g.list_down, r.w, r.h};
        case grow_rule::list:
            return {r.x, r.y, r.w + g.across, r.h + g.list_down};
        case grow_rule::below:
            return {r.x, r.y + g.list_down, r.w, r.h};
        case grow_rule::below_wide:
            return {r.x, r.y + g.list_down + g.gap_down, r.w + g.across, r.h};
        case grow_rule::log:
            // The three shares add up to the height change, so the bottom edge follows the
            // window's.
            return {r.x, r.y + g.list_down + g.gap_down, r.w + g.across, r.h + g.log_down};
    }
    return r;
}

list_and_filter main_layout_filter(layout_rect r) {
    const int list_h = r.h - FILTER_BOX_HEIGHT - FILTER_BOX_GAP;
    return {{r.x, r.y, r.w, list_h}, {r.x, r.y + r.h - FILTER_BOX_HEIGHT, r.w, FILTER_BOX_HEIGHT}};
}
