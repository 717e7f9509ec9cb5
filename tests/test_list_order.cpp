// Sorting the item list by a column, without widgets.
#include <gtest/gtest.h>

#include "model/list_order.h"

namespace {

TEST(list_order, prices_sort_as_numbers_and_the_rest_after_them) {
    const std::vector<list_sort_key> rows = {
        {"a", "9.90"}, {"b", "10"},  {"c", ""},      {"d", "100.5"},
        {"e", "9.9"},  {"f", "abc"}, {"g", "1e400"}, {"h", "0"},
    };
    // 9.90 and 9.9 are equal: they keep their order both ways. "1e400" is out of range.
    EXPECT_EQ((std::vector<int>{7, 0, 4, 1, 3, 2, 6, 5}),
              list_sort_order(rows, list_column::price, false));
    EXPECT_EQ((std::vector<int>{3, 1, 0, 4, 7, 5, 6, 2}),
              list_sort_order(rows, list_column::price, true));
}

TEST(list_order, titles_sort_by_their_bytes_and_equal_ones_keep_their_order) {
    const std::vector<list_sort_key> rows = {
        {"\xb1\xa6", "1"}, {"b", "2"}, {"B", "3"}, {"b", "4"}, {"", "5"}};
    EXPECT_EQ((std::vector<int>{4, 2, 1, 3, 0}), list_sort_order(rows, list_column::title, false));
    EXPECT_EQ((std::vector<int>{0, 1, 3, 2, 4}), list_sort_order(rows, list_column::title, true));
    EXPECT_TRUE(list_sort_order({}, list_column::price, false).empty());
}

// A price the vendor sends as "nan" or "inf" is no number: after the numbers, not among them.
TEST(list_order, nan_and_infinite_prices_count_as_no_number) {
    const std::vector<list_sort_key> rows = {
        {"a", "nan"}, {"b", "3"}, {"c", "-inf"}, {"d", "1"}, {"e", "NAN"}, {"f", "2"},
    };
    EXPECT_EQ((std::vector<int>{3, 5, 1, 2, 4, 0}),
              list_sort_order(rows, list_column::price, false));
    EXPECT_EQ((std::vector<int>{1, 5, 3, 0, 4, 2}),
              list_sort_order(rows, list_column::price, true));
}

// Rows no price rule changes show no export price: they come last both ways.
TEST(list_order, export_prices_sort_as_numbers_and_empty_ones_last_both_ways) {
    const std::vector<list_sort_key> rows = {
        {"a", "1", "12.00"},  {"b", "2", ""}, {"c", "3", "9.90"},
        {"d", "4", "100.00"}, {"e", "5", ""},
    };
    EXPECT_EQ((std::vector<int>{2, 0, 3, 1, 4}),
              list_sort_order(rows, list_column::export_price, false));
    EXPECT_EQ((std::vector<int>{3, 0, 2, 1, 4}),
              list_sort_order(rows, list_column::export_price, true));
}

}  // namespace
