// What the item list shows beside its rows, without widgets: the export price column, the title
// filter, the rows the commands act on and the row count text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/export_rules.h"
#include "model/list_filter.h"
#include "model/rule_columns.h"
#include "support/test_text.h"
#include "util/gbk.h"

namespace {

// Calls the item list's helpers on plain strings and flag vectors and compares the results with
// expected values. Typed text becomes a filter through title_filter_from, and title_matches tests
// that filter against one title. The row functions take two parallel vectors, a selected flag and
// a shown flag per row. The price test sends the same rules and price through export_price_text
// and apply_export_rules, so the column and the written package cannot drift apart unnoticed.
TEST(list_view, title_filter_matches_latin_letters_in_either_case_and_whole_characters_only) {
    struct match_case {
        const char* name;
        // GBK bytes. ASCII text is the same in GBK and UTF-8, so those titles need no gbk().
        std::string title;
        const char* typed;  // UTF-8, as typed
        bool matches;
    };
    // For the 丄 cases, gbk("丄B") is the bytes 81 41 42: a plain byte search for "AB" (41 42) would
    // hit at offset 1, inside a character. The match must step by whole characters to answer
    // false.
    const match_case cases[] = {
        {"no filter, empty title", "", "", true},
        {"no filter", gbk("连衣裙"), "", true},
        {"latin, other case", "New ABC dress", "abc", true},
        {"latin, typed in capitals", "new abc dress", "ABC", true},
        {"chinese inside", gbk("2024新款连衣裙女"), "连衣裙", true},
        {"chinese at the end", gbk("2024新款连衣裙"), "衣裙", true},
        {"mixed, other case", gbk("纯棉t恤男"), "T恤", true},
        {"not there", gbk("纯棉t恤男"), "女", false},
        {"longer than the title", "abc", "abcd", false},
        {"filter into an empty title", "", "a", false},
        // 丄 is 0x81 0x41: its second byte is an "A" but no letter.
        {"second byte is no letter", gbk("丄"), "a", false},
        {"second byte is no capital", gbk("丄"), "A", false},
        {"second byte and the letter after it", gbk("丄B"), "AB", false},
        {"the character itself", gbk("x丄B"), "丄b", true},
        {"a letter after it", gbk("丄B"), "b", true},
        // Only Latin letters fold: the full-width Ａ is another character.
        {"full-width letters do not fold", gbk("Ａ"), "ａ", false},
        {"a character GBK has not", "abc", "😀", false},
        {"no title holds it, not even an empty one", "", "😀", false},
    };
    for (const match_case& c : cases) {
        // Text GBK cannot hold must not turn into an empty filter: that one matches every title,
        // while 😀 has to match none.
        const title_filter filter = title_filter_from(c.typed);
        EXPECT_EQ(c.matches, title_matches(c.title, filter)) << c.name;
    }
    EXPECT_FALSE(filter_active(title_filter_from("")));
    EXPECT_TRUE(filter_active(title_filter_from("a")));
    EXPECT_TRUE(filter_active(title_filter_from("😀")));  // it shows nothing, so it is active
}

TEST(list_view, commands_act_on_the_rows_both_selected_and_shown) {
    struct rows_case {
        const char* name;
        std::vector<bool> selected, shown;
        std::vector<int> acting, shown_indices;
        // True where a row is shown and was not selected. Selected 1100 with shown 0110 gives
        // 0010: row 0 is hidden, so it drops out.
        std::vector<bool> inverted;
    };
    const rows_case cases[] = {
        {"no rows", {}, {}, {}, {}, {}},
        {"all shown",
         {true, false, true},
         {true, true, true},
         {0, 2},
         {0, 1, 2},
         {false, true, false}},
        {"hidden selected rows do not act and leave the inverted selection",
         {true, true, false, false},
         {false, true, true, false},
         {1},
         {1, 2},
         {false, false, true, false}},
        {"nothing shown", {true, true}, {false, false}, {}, {}, {false, false}},
    };
    for (const rows_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.acting, acting_rows(c.selected, c.shown));
        EXPECT_EQ(c.shown_indices, shown_rows(c.shown));
        EXPECT_EQ(c.inverted, inverted_selection(c.selected, c.shown));
    }
}

TEST(list_view, the_row_count_names_the_shown_rows_while_filtering) {
    EXPECT_EQ("5 个宝贝", shown_count_text(5, 5, false));
    EXPECT_EQ("0 个宝贝", shown_count_text(0, 0, false));
    EXPECT_EQ("显示 2 / 5 个宝贝", shown_count_text(2, 5, true));
    EXPECT_EQ("显示 0 / 5 个宝贝", shown_count_text(0, 5, true));
}

// The column shows what the package writer puts in the price column, whatever the price.
TEST(list_view, the_export_price_is_what_the_package_writer_writes) {
    export_rules none;
    export_rules factor;
    // An empty string means the text was parsed. The cases below rely on the factor, so a failure
    // stops the test here.
    ASSERT_EQ("", parse_price_factor("1.2", &factor.price_factor));
    // Copied once the factor is set, so these rules multiply by 1.2 before the -5 is added.
    export_rules ninety = factor;
    ASSERT_EQ("", parse_price_add("-5", &ninety.price_add));
    ninety.rounding = price_rounding::ninety;
    export_rules only_stock;
    only_stock.stock = 5;
    export_rules title_only;
    title_only.title_prefix = "new ";

    struct price_case {
        const char* name;
        const export_rules* rules;
        const char* price;
        const char* shown;
    };
    // With ninety, 100 becomes 100 * 1.2 - 5 = 115 and then 115.90, while 0.01 falls below zero
    // and is raised to 0.01. With factor alone, 9.999 gives 11.9988, rounded to 12.00.
    const price_case cases[] = {
        {"no rule", &none, "10.00", ""},
        {"a stock rule only", &only_stock, "10.00", ""},
        {"a title rule only", &title_only, "10.00", ""},
        {"factor", &factor, "10", "12.00"},
        {"factor, more decimals", &factor, "9.999", "12.00"},
        {"factor and amount to .90", &ninety, "100", "115.90"},
        {"never below a cent", &ninety, "0.01", "0.01"},
        {"no number", &factor, "abc", ""},
        {"empty", &factor, "", ""},
        {"a range", &factor, "10-20", ""},
        {"too many digits", &factor, "1234567890", ""},
    };
    for (const price_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, export_price_text(*c.rules, c.price));
        ruled_columns written;
        std::vector<std::string> notes;
        // The other columns get fixed fillers, and the notes are collected but not compared.
        apply_export_rules(*c.rules, "t", c.price, "1", "", &written, &notes);
        // Shown: the writer's price. Empty: the writer keeps the listed price.
        EXPECT_EQ(*c.shown ? std::string(c.shown) : std::string(c.price), written.price);
    }
}

}  // namespace
