// How the main window's controls follow its size: at the designed size every control stands
// where it was designed; a larger window gives the new room to the item list and the log box,
// and the buttons keep their column at the list's right edge. Without widgets.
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

// The room beyond the designed size: all of it across; down, the list takes half (rounded down)
// and the log the rest. A window smaller than designed counts as designed.
struct layout_growth {
    int across, list_down, log_down;
};
layout_growth main_layout_growth(int extra_width, int extra_height);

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
