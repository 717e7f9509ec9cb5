// The harvest's pattern layer: group rules, repeated searches, and bounded matching.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "harvest/harvest_patterns.h"
#include "harvest/harvested_ids.h"
#include "support/recording_ports.h"

namespace {

std::vector<std::string> ids_of(const harvested_ids& ids) {
    std::vector<std::string> out;
    for (int i = 0; i < harvested_ids_count(ids); i++) out.emplace_back(harvested_id_at(ids, i));
    return out;
}

struct count_case {
    const char* name;
    const char* pattern;
    std::string text;
    int count;
};

TEST(harvest_patterns, page_count_is_group_2_of_the_last_match) {
    const char* info = R"p(<b class="ui-page-s-len">(\d+)/([-+ \w]*)</b>)p";
    const count_case cases[] = {
        {"no match", info, "<p>nothing</p>", -1},
        {"the last match wins", info,
         R"p(<b class="ui-page-s-len">1/3</b> .. <b class="UI-PAGE-s-len">1/7</b>)p", 7},
        {"blanks, a sign and trailing text", info, R"p(<b class="ui-page-s-len">1/  -12px</b>)p",
         -12},
        {"no digits read as 0", info, R"p(<b class="ui-page-s-len">1/abc</b>)p", 0},
        {"a huge number is clamped", info,
         R"p(<b class="ui-page-s-len">1/99999999999999999999</b>)p", INT_MAX},
        {"a match without group 2 is passed over", "page (\\d+)(?: of (\\d+))?",
         "page 1 of 4, page 2", 4},
        {"no pattern", nullptr, "page 1 of 4", -1},
        {"a pattern that does not compile", "page (\\d+", "page 1 of 4", -1},
        {"caseless, on GBK bytes", "(\\d+)/(\\d+)\xd2\xb3", "1/5" + gbk("页"), 5},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_page_count(c.pattern, c.text), c.count);
    }
}

TEST(harvest_patterns, list_end_is_the_start_of_the_first_match) {
    std::string page = "<ul><li>1</li></ul><DIV class=pagination>x</div><div class=pagination>";
    EXPECT_EQ(find_list_end("<div class=pagination>", page), 19);
    EXPECT_EQ(find_list_end("<div class=missing>", page), -1);
    EXPECT_EQ(find_list_end(nullptr, page), -1);
    EXPECT_EQ(find_list_end("[", page), -1);
}

TEST(harvest_patterns, item_ids_come_from_group_2_once_each_in_order) {
    std::string list =
        R"p(<div class="item" data-id="30"></div><div class="ITEM LAST" data-id="10"></div>)p"
        R"p(<div class="item" data-id="30"></div><div class="item" data-id="20"></div>)p";
    harvested_ids ids;
    EXPECT_EQ(extract_item_ids(R"p(<div class="(item|item last)" data-id="(\d+)")p", list, &ids),
              3);
    EXPECT_EQ(ids_of(ids), (std::vector<std::string>{"30", "10", "20"}));

    // Later pages add to the list without repeating it.
    EXPECT_EQ(extract_item_ids(R"p(data-id="()(\d+)")p", R"p(data-id="20" data-id="40")p", &ids),
              1);
    EXPECT_EQ(ids_of(ids), (std::vector<std::string>{"30", "10", "20", "40"}));
}

TEST(harvest_patterns, a_match_with_a_group_above_2_yields_no_id) {
    harvested_ids ids;
    // Group 3 takes part in the second match only.
    EXPECT_EQ(extract_item_ids("id=()(\\d+)(x)?", "id=1 id=2x id=3", &ids), 2);
    EXPECT_EQ(ids_of(ids), (std::vector<std::string>{"1", "3"}));
}

TEST(harvest_patterns, empty_matches_move_on_by_one_byte) {
    harvested_ids ids;
    // Matches: "" at 0, "12" at 1, "" at 3, "34" at 4, "" at 6.
    EXPECT_EQ(extract_item_ids("(x?)(\\d*)", "a12b34", &ids), 2);
    EXPECT_EQ(ids_of(ids), (std::vector<std::string>{"12", "34"}));
}

TEST(harvest_patterns, async_path_is_group_1_of_the_first_match_that_has_it) {
    std::string page =
        R"p(<input id="other"> <input id="J_ShopAsynSearchURL" value="/i/asyn.htm?mid=1">)p";
    std::string path;
    EXPECT_EQ(extract_async_path(
                  R"p(<input id="(J_ShopAsynSearchURL)?[^"]*"(?: value="([^"]+)")?)p", page, &path),
              1);
    EXPECT_EQ(path, "J_ShopAsynSearchURL");
    EXPECT_EQ(extract_async_path(R"p(id="J_ShopAsynSearchURL" value="([^"]+)")p", page, &path), 1);
    EXPECT_EQ(path, "/i/asyn.htm?mid=1");
    path = "kept";
    EXPECT_EQ(extract_async_path(R"p(value="([^"]+)")p", "<p>none</p>", &path), 0);
    EXPECT_EQ(extract_async_path("value=\"([^\"]+\"", page, &path), 0);  // does not compile
    EXPECT_EQ(extract_async_path(nullptr, page, &path), 0);
    EXPECT_EQ(path, "kept");
}

TEST(harvest_patterns, found_is_a_substring_search_without_case) {
    EXPECT_EQ(pattern_found("/category-\\d+\\.htm", "https://shop1.taobao.com/CATEGORY-5.htm?x"),
              1);
    EXPECT_EQ(pattern_found("/category-\\d+\\.htm", "https://item.taobao.com/item.htm?id=1"), 0);
    EXPECT_EQ(pattern_found(nullptr, "anything"), 0);
    EXPECT_EQ(pattern_found("(", "("), 0);
}

// 10 MiB of nested parentheses, opened and then closed.
std::string nested_parentheses() {
    constexpr size_t HALF = 5u << 20;
    return std::string(HALF, '(') + std::string(HALF, ')');
}

TEST(harvest_patterns, backtracking_on_a_hostile_page_ends_as_no_match) {
    static const std::string page = nested_parentheses();
    const char* patterns[] = {
        "(\\(+)+(\\d+)",                  // exponential backtracking: the match limit
        "\\(((?:[^()]|(?R))*)\\)(\\d+)",  // recursion as deep as the nesting: the depth limit
        "((\\()*)*(\\d+)",
    };
    for (const char* pattern : patterns) {
        SCOPED_TRACE(pattern);
        harvested_ids ids;
        EXPECT_EQ(extract_item_ids(pattern, page, &ids), 0);
        EXPECT_EQ(extract_page_count(pattern, page), -1);
        EXPECT_EQ(find_list_end(pattern, page), -1);
    }
}

TEST(harvest_patterns, a_scan_stops_when_its_steps_are_used_up) {
    // Each start position costs a few hundred steps, well under the per-position limit, so
    // only the scan's own budget keeps such a search from taking minutes on 10 MiB. Here it
    // runs out long before the match at the end of 256 KiB.
    const char* pattern = "(\\(){1,100}(x)";
    EXPECT_EQ(find_list_end(pattern, "((x"), 0);
    std::string page = std::string(256u << 10, '(') + "x";
    EXPECT_EQ(find_list_end(pattern, page), -1);  // the match at the end is never reached
    std::string path;
    EXPECT_EQ(extract_async_path(pattern, page, &path), 0);
}

// A clock that moves on by a millisecond each time it is read.
long long g_clock_ms = 0;
int g_clock_reads = 0;
long long ticking_clock() {
    g_clock_reads++;
    return g_clock_ms++;
}

TEST(harvest_patterns, the_scans_of_a_page_share_a_deadline) {
    // One backreference step compares a whole group: within the step budget this takes minutes.
    const char* pattern = "(a+)\\1+b(\\d+)";
    const std::string page(8u << 10, 'a');
    g_clock_ms = 0;
    g_clock_reads = 0;
    pattern_budget budget;
    budget.now_ms = ticking_clock;
    budget.deadline_ms = 2000;
    harvested_ids ids;
    EXPECT_EQ(extract_item_ids(pattern, page, &ids, &budget), 0);
    EXPECT_TRUE(budget.expired);
    EXPECT_EQ(g_clock_ms, 2001);  // read every PATTERN_CLOCK_STEPS steps up to the deadline
    // The scans after it on the page give up at once.
    EXPECT_EQ(find_list_end("a", page, &budget), -1);
    EXPECT_EQ(extract_page_count("(a)(a)", page, &budget), -1);
    EXPECT_EQ(g_clock_reads, 2001);

    // Within the deadline a scan finds what it finds, and the budget stays unexpired.
    pattern_budget ample;
    ample.now_ms = ticking_clock;
    ample.deadline_ms = g_clock_ms + 1000;
    EXPECT_EQ(extract_item_ids(pattern, "aab7 aaaab42", &ids, &ample), 2);
    EXPECT_FALSE(ample.expired);
    EXPECT_EQ(PATTERN_CLOCK_STEPS, 64u);
}

}  // namespace
