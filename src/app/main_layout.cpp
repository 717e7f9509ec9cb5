/*
 * Works out control rectangles from the designed ones: the window's extra size becomes shares of
 * growth, and each control's rule moves or stretches its rectangle by them.
 */
#include "app/main_layout.h"

layout_growth main_layout_growth(int extra_width, int extra_height) {
    const int across = extra_width > 0 ? extra_width : 0;
    const int down = extra_height > 0 ? extra_height : 0;
    // The log's share is the remainder, so no pixel is lost: 7 down gives 3 and 4.
    return {across, down / 2, down - down / 2};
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
            return {r.x, r.y + g.list_down, r.w + g.across, r.h};
        case grow_rule::log:
            return {r.x, r.y + g.list_down, r.w + g.across, r.h + g.log_down};
    }
    return r;
}

list_and_filter main_layout_filter(layout_rect r) {
    // Needs a place at least 26 high, or the list's height turns negative; 200 leaves it 174.
    const int list_h = r.h - FILTER_BOX_HEIGHT - FILTER_BOX_GAP;
    return {{r.x, r.y, r.w, list_h}, {r.x, r.y + r.h - FILTER_BOX_HEIGHT, r.w, FILTER_BOX_HEIGHT}};
}
