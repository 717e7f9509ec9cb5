// The removals of the item list kept for undoing, without widgets.
#include <gtest/gtest.h>

#include "model/removal_history.h"

namespace {

std::vector<removed_row> rows_at(std::initializer_list<int> places) {
    std::vector<removed_row> rows;
    for (int place : places) rows.push_back({place, std::to_string(place), "t", "1"});
    return rows;
}

// Each recorded removal holds one row whose index is its own turn, so the index tells which
// removal came back. With one more than the limit recorded, taking them back must give the limit
// down to 1, newest first, and never 0.
TEST(removal_history, keeps_the_newest_removals_up_to_its_limit) {
    removal_history history;
    history.record({});  // nothing removed: nothing to undo
    EXPECT_TRUE(history.empty());
    for (int i = 0; i < static_cast<int>(UNDO_REMOVALS_KEPT) + 1; i++) history.record(rows_at({i}));
    EXPECT_EQ(UNDO_REMOVALS_KEPT, history.size());
    for (int i = static_cast<int>(UNDO_REMOVALS_KEPT); i >= 1; i--)
        EXPECT_EQ(i, history.take_last().at(0).index);
    EXPECT_TRUE(history.empty());  // the first removal was forgotten
    // Taking from an empty history gives an empty list of rows rather than failing.
    EXPECT_TRUE(history.take_last().empty());
}

TEST(removal_history, undone_rows_go_back_to_their_places_or_to_the_end) {
    struct place_case {
        const char* name;
        std::vector<removed_row> removed;
        int rows_now;
        std::vector<int> places;
    };
    // Rows are placed one after another, so each one put back lengthens the list for the next. In
    // the last case one row is left: 2 is past its end and becomes 1, the list then has two rows,
    // and 7 becomes 2.
    const place_case cases[] = {
        {"between the rows left", rows_at({1, 3}), 3, {1, 3}},
        {"a cleared list", rows_at({0, 1, 2}), 0, {0, 1, 2}},
        {"at the end", rows_at({3, 4}), 3, {3, 4}},
        {"list shorter since", rows_at({2, 7}), 1, {1, 2}},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.places, undo_places(c.removed, c.rows_now));
    }
    EXPECT_EQ("已删除 1269 个宝贝 (Ctrl+Z 撤销)", removal_log_line(1269));
}

}  // namespace
