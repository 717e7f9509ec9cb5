// How the main window's controls follow its size: at the designed size every control stands
// where it was designed; a larger window gives the new room to the item list and the log box,
// and the buttons keep their column at the list's right edge. A window lower than designed (a
// small screen) takes the room from the log box first, then from the list; the buttons' column
// and the options stay whole. Without widgets.
#pragma once

struct layout_rect {
    int x, y, w, h;
    bool operator==(const layout_rect&) const = default;
};

// What a control does when the window grows.
enum class grow_rule {
    stays,         // left of the list's bottom edge and above it: the window's top left
    right_column,  // the buttons beside the list: move right
    right_below,   // the export buttons beside the options: move right and down
    list,          // the item list: grows both ways
    below,         // the options group: moves down
    below_wide,    // the progress bar: moves down, grows wider
    log,           // the log box: moves down, grows both ways
};

// What a window lower than designed gives up, in this order (pixels of the designed layout):
// the log box down to three lines; then the list the room between the buttons' column and the
// export buttons below it, which move up with the options; then part of the gap above the
// progress bar. No lower than that: the smallest height is the designed one less all three.
inline constexpr int LAYOUT_LOG_SHRINK = 76;   // the log box 140 → 64
inline constexpr int LAYOUT_LIST_SHRINK = 12;  // the export buttons 18 → 6 below the column
inline constexpr int LAYOUT_GAP_SHRINK = 9;    // the progress bar 17 → 8 below the options
inline constexpr int LAYOUT_SHRINK_MAX = LAYOUT_LOG_SHRINK + LAYOUT_LIST_SHRINK + LAYOUT_GAP_SHRINK;

// The room beyond the designed size: all of it across; down, the list takes half (rounded down)
// and the log the rest. Less room down is taken as above (negative values); a window narrower
// than designed counts as designed across.
struct layout_growth {
    int across, list_down, log_down;
    int gap_down = 0;  // the progress bar and the log box move up by this much more
};
layout_growth main_layout_growth(int extra_width, int extra_height);

// The smallest height of the window's content that fits `room` pixels (the screen's height
// less the window's frame): the designed height when it fits, else as low as `room` allows but
// never below the designed height less LAYOUT_SHRINK_MAX.
int main_layout_fit_height(int designed_height, int room);

// Where a control designed at `designed` stands with `growth`.
layout_rect main_layout_place(layout_rect designed, grow_rule rule, layout_growth growth);

// The title filter box, when shown, takes the foot of the item list's place: the list gives up
// the box's height and a gap above it. Hidden, the list keeps its whole place.
inline constexpr int FILTER_BOX_HEIGHT = 22;
inline constexpr int FILTER_BOX_GAP = 4;

struct list_and_filter {
    layout_rect list, filter;
};
list_and_filter main_layout_filter(layout_rect list_place);
