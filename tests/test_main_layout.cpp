// How the main window's controls follow its size, without widgets.
#include <gtest/gtest.h>

#include "app/main_layout.h"

namespace {

// Checks the window's layout arithmetic on bare rectangles, given as x, y, width and height.
// main_layout_growth turns the difference from the designed size into a layout_growth, and
// main_layout_place applies that to one designed rectangle according to its grow_rule. Two further
// functions are tested alone: main_layout_fit_height limits the window's height to the room there
// is, and main_layout_filter splits the list's place between the list and the filter box.
TEST(main_layout, the_designed_size_and_narrower_keep_every_control_in_place) {
    const layout_rect designed{610, 292, 62, 51};
    // A negative width difference counts as none, so a narrower window moves nothing.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{-40, 0}, std::pair{-1, 0}}) {
        const layout_growth g = main_layout_growth(w, h);
        for (grow_rule rule :
             {grow_rule::stays, grow_rule::right_column, grow_rule::right_below, grow_rule::list,
              grow_rule::below, grow_rule::below_wide, grow_rule::log})
            EXPECT_EQ(designed, main_layout_place(designed, rule, g));
    }
}

TEST(main_layout, a_larger_window_grows_the_list_and_the_log) {
    const layout_growth g = main_layout_growth(100, 301);  // an odd height: the log gets the rest
    EXPECT_EQ(150, g.list_down);
    EXPECT_EQ(151, g.log_down);
    struct place_case {
        grow_rule rule;
        layout_rect designed, placed;
    };
    // The list's 150 pixels push down what lies below it, and the log adds its own 151. The log
    // goes from y 392 to 542 and from height 140 to 291, so its bottom edge moves from 532 to 833,
    // the full 301.
    const place_case cases[] = {
        {grow_rule::stays, {6, 10, 10, 10}, {6, 10, 10, 10}},
        {grow_rule::right_column, {610, 10, 130, 25}, {710, 10, 130, 25}},
        {grow_rule::right_below, {610, 292, 130, 51}, {710, 442, 130, 51}},
        {grow_rule::list, {6, 10, 598, 264}, {6, 10, 698, 414}},
        {grow_rule::below, {6, 287, 598, 56}, {6, 437, 598, 56}},
        {grow_rule::below_wide, {6, 360, 733, 21}, {6, 510, 833, 21}},
        {grow_rule::log, {6, 392, 733, 140}, {6, 542, 833, 291}},
    };
    for (const place_case& c : cases)
        EXPECT_EQ(c.placed, main_layout_place(c.designed, c.rule, g)) << static_cast<int>(c.rule);
}

// Lower than designed: the log gives up its room first (down to three lines), then the list the
// room above the export buttons, then the gap above the progress bar; no further.
TEST(main_layout, a_lower_window_shrinks_the_log_then_the_list_then_the_gap) {
    struct shrink_case {
        int extra_height, list_down, log_down, gap_down;
    };
    // At -89 the log gives its 76, the list its 12 and the gap 1. The three limits add up to 97,
    // so -98 and -600 give the same result as -97.
    const shrink_case cases[] = {
        {-1, 0, -1, 0},      {-76, 0, -76, 0},    {-77, -1, -76, 0},   {-88, -12, -76, 0},
        {-89, -12, -76, -1}, {-97, -12, -76, -9}, {-98, -12, -76, -9}, {-600, -12, -76, -9},
    };
    for (const shrink_case& c : cases) {
        SCOPED_TRACE(c.extra_height);
        const layout_growth g = main_layout_growth(-30, c.extra_height);
        EXPECT_EQ(0, g.across);
        EXPECT_EQ(c.list_down, g.list_down);
        EXPECT_EQ(c.log_down, g.log_down);
        EXPECT_EQ(c.gap_down, g.gap_down);
    }
    // At the smallest: the buttons' column and the options whole, nothing overlapping.
    const layout_growth g = main_layout_growth(0, -LAYOUT_SHRINK_MAX);
    // The list gives up 12 of its height, so what lies below it rises by 12. The progress bar and
    // the log rise by the gap's 9 as well: 360 - 12 - 9 = 339.
    const layout_rect list = main_layout_place({6, 10, 598, 264}, grow_rule::list, g);
    const layout_rect last_button =
        main_layout_place({610, 249, 130, 25}, grow_rule::right_column, g);
    const layout_rect generate = main_layout_place({610, 292, 130, 51}, grow_rule::right_below, g);
    const layout_rect options = main_layout_place({6, 287, 598, 56}, grow_rule::below, g);
    const layout_rect progress = main_layout_place({6, 360, 733, 21}, grow_rule::below_wide, g);
    const layout_rect log = main_layout_place({6, 392, 733, 140}, grow_rule::log, g);
    EXPECT_EQ(list, (layout_rect{6, 10, 598, 252}));
    EXPECT_EQ(last_button, (layout_rect{610, 249, 130, 25}));
    EXPECT_EQ(generate, (layout_rect{610, 280, 130, 51}));
    EXPECT_EQ(options, (layout_rect{6, 275, 598, 56}));
    EXPECT_EQ(progress, (layout_rect{6, 339, 733, 21}));
    EXPECT_EQ(log, (layout_rect{6, 371, 733, 64}));
    // The tightest place in the right column: the last button ends at 249 + 25 = 274 and the
    // generate button starts at 280.
    EXPECT_GT(generate.y, last_button.y + last_button.h);
    EXPECT_GT(options.y, list.y + list.h);
    EXPECT_GT(progress.y, generate.y + generate.h);
    EXPECT_GT(log.y, progress.y + progress.h);
}

TEST(main_layout, the_smallest_height_fits_the_room_within_its_bounds) {
    // The room, then the height expected for a designed height of 580. Below the smallest layout
    // the height stops following the room, even at 0.
    const std::pair<int, int> cases[] = {{600, 580},
                                         {580, 580},
                                         {579, 579},
                                         {580 - LAYOUT_SHRINK_MAX, 580 - LAYOUT_SHRINK_MAX},
                                         {580 - LAYOUT_SHRINK_MAX - 1, 580 - LAYOUT_SHRINK_MAX},
                                         {0, 580 - LAYOUT_SHRINK_MAX}};
    for (const auto& [room, fit] : cases) EXPECT_EQ(fit, main_layout_fit_height(580, room)) << room;
}

// The filter box takes the foot of the list's place, at the designed size and larger.
TEST(main_layout, the_filter_box_takes_the_foot_of_the_list) {
    struct filter_case {
        layout_rect list_place, list, filter;
    };
    // The box takes 22 and a gap of 4 lies above it: 264 = 238 + 4 + 22. Its bottom edge, 252 + 22
    // = 274, is that of the whole place. The second place is the list as grown by 100 and 150.
    const filter_case cases[] = {
        {{6, 10, 598, 264}, {6, 10, 598, 238}, {6, 252, 598, 22}},
        {{6, 10, 698, 414}, {6, 10, 698, 388}, {6, 402, 698, 22}},
    };
    for (const filter_case& c : cases) {
        const list_and_filter split = main_layout_filter(c.list_place);
        EXPECT_EQ(c.list, split.list);
        EXPECT_EQ(c.filter, split.filter);
    }
}

}  // namespace
