// How the main window's controls follow its size, without widgets.
#include <gtest/gtest.h>

#include "app/main_layout.h"

namespace {

TEST(main_layout, the_designed_size_and_smaller_keep_every_control_in_place) {
    const layout_rect designed{610, 292, 62, 51};
    // The pairs are the growth over the designed size. Zero or less in either direction counts as
    // no growth, so no rule may move or shrink a control.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{-40, -3}, std::pair{0, -1}}) {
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
    // Rectangles are x, y, width, height. Controls under the list move down by 150, the list's
    // share, and the log also grows by 151: its foot goes from 392 + 140 = 532 to 542 + 291 = 833,
    // the full 301 lower.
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

// The filter box takes the foot of the list's place, at the designed size and larger.
TEST(main_layout, the_filter_box_takes_the_foot_of_the_list) {
    struct filter_case {
        layout_rect list_place, list, filter;
    };
    // The filter keeps a height of 22 with a gap of 4 above it, and the list gives up the 26. In
    // the first case the list ends at 10 + 238 = 248, the filter starts at 252 and ends at 274,
    // where the whole place ended. The second place is the list as grown in the test above.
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
