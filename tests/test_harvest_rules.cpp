// The harvesting rules, the category addresses built from them and the result lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "harvest/category_address.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "support/recording_ports.h"
#include "support/recording_view.h"

namespace {

// "f1~f2~...~fN" with field k reading "fk".
std::string numbered_fields(int n) {
    std::string text;
    // No separator follows the last field, because a closing ~ would count as one more, empty
    // field.
    for (int k = 1; k <= n; k++) text += (k > 1 ? "~f" : "f") + std::to_string(k);
    return text;
}

// rule_text returns null for a field the reply did not have and an empty string for one that was
// there but empty; the marker keeps the two apart in a comparison.
std::string field_or_absent(const harvest_rules& rules, int field) {
    const char* text = rule_text(rules, field);
    return text ? text : "<absent>";
}

TEST(harvest_rules, a_full_reply_fills_the_22_rules_and_ignores_the_rest) {
    harvest_rules rules;
    parse_harvest_rules((numbered_fields(24)).c_str(), &rules);
    for (int k = 1; k <= HARVEST_RULE_COUNT; k++)
        EXPECT_EQ(field_or_absent(rules, k), "f" + std::to_string(k));
    EXPECT_EQ(rule_text(rules, 23), nullptr);

    // Site rules come in pairs, the market's first and the mall's right after it: cookies in
    // fields 1 and 2, id patterns in 9 and 10, element ids in 12 and 13 and in 18 and 19. The flag
    // picks one of each pair.
    site_rules market = site_rules_of(rules, false);
    site_rules mall = site_rules_of(rules, true);
    EXPECT_STREQ(market.cookie, "f1");
    EXPECT_STREQ(mall.cookie, "f2");
    EXPECT_STREQ(market.item_id_pattern, "f9");
    EXPECT_STREQ(mall.item_id_pattern, "f10");
    EXPECT_STREQ(market.list_element_id, "f12");
    EXPECT_STREQ(mall.list_element_id, "f13");
    EXPECT_STREQ(market.async_element_id, "f18");
    EXPECT_STREQ(mall.async_element_id, "f19");
    EXPECT_FALSE(rules.follow_async);  // "f20" is not "1"
    EXPECT_FALSE(rules.login_ticked);
}

struct rules_case {
    const char* name;
    std::string reply;
    std::vector<std::pair<int, std::string>> fields;  // field number, text or "<absent>"
    bool follow_async;
    bool login_ticked;
    bool login_option;
};

TEST(harvest_rules, short_empty_and_flag_fields) {
    std::string twenty_one = numbered_fields(19) + "~1~1";
    // Field 20 leaves follow_async on when absent and otherwise needs exactly "1"; field 21 ticks
    // the login on the same text but is off when absent. The login option needs field 18 present
    // and different from "null", so an empty one shows it.
    const rules_case cases[] = {
        {"fewer than 22 fields: the rest absent, follow_async stays on",
         "c1~c2~p3",
         {{3, "p3"}, {4, "<absent>"}, {18, "<absent>"}, {22, "<absent>"}},
         true,
         false,
         false},
        {"empty fields count and stay present",
         "~~p3~~~",
         {{1, ""}, {2, ""}, {3, "p3"}, {6, ""}, {7, "<absent>"}},
         true,
         false,
         false},
        {"an empty reply is one empty field", "", {{1, ""}, {2, "<absent>"}}, true, false, false},
        {"flags exactly \"1\"", twenty_one, {{20, "1"}, {21, "1"}}, true, true, true},
        {"flags other than \"1\" are off",
         numbered_fields(19) + "~ 1~1 ",
         {{20, " 1"}, {21, "1 "}},
         false,
         false,
         true},
        {"field 18 \"null\" hides the login option",
         numbered_fields(17) + "~null~f19~1~0~f22",
         {{18, "null"}},
         true,
         false,
         false},
        {"an empty field 18 shows it", numbered_fields(17) + "~", {{18, ""}}, true, false, true},
        {"a cookie with a line break is left absent",
         "a=1\r\nX-Evil: 1~b=2~f3",
         {{1, "<absent>"}, {2, "b=2"}, {3, "f3"}},
         true,
         false,
         false},
    };
    for (const rules_case& c : cases) {
        SCOPED_TRACE(c.name);
        harvest_rules rules;
        parse_harvest_rules(c.reply.c_str(), &rules);
        for (const auto& [field, text] : c.fields) EXPECT_EQ(field_or_absent(rules, field), text);
        EXPECT_EQ(rules.follow_async, c.follow_async);
        EXPECT_EQ(rules.login_ticked, c.login_ticked);
        EXPECT_EQ(login_option_available(rules), c.login_option);
    }
}

TEST(harvest_rules, replies_that_cannot_be_rules_are_told_apart) {
    using namespace std::string_literals;
    // The byte in a reason counts from 1 and is where the bad character starts, not where it
    // breaks off: a~ followed by a cut three-byte character gives byte 3. At least two fields are
    // needed, so ~ alone, with two empty ones, is readable. The s suffix on the NUL case keeps the
    // bytes from the NUL on, which a plain literal would lose.
    const struct {
        const char* name;
        std::string reply;
        const char* reason;  // UTF-8; null: readable
    } cases[] = {
        {"empty", "", "回复是空的"},
        {"one field", "just one field", "回复只有 1 个字段，应有 22 个"},
        {"a NUL byte", "a~\0~b"s, "第 3 字节是空字节"},
        {"cut inside a character", "a~\xE9\xA1", "第 3 字节起不是完整的 UTF-8 字符"},
        {"cut after a lead byte", "a~b\xF0", "第 4 字节起不是完整的 UTF-8 字符"},
        {"a lone continuation byte", "a~\x80~b", "第 3 字节起不是完整的 UTF-8 字符"},
        {"an overlong form", "a~\xC0\xBC", "第 3 字节起不是完整的 UTF-8 字符"},
        {"a surrogate", "a~\xED\xA0\x80", "第 3 字节起不是完整的 UTF-8 字符"},
        {"above U+10FFFF", "a~\xF4\x90\x80\x80", "第 3 字节起不是完整的 UTF-8 字符"},
        {"two fields", "a~b", nullptr},
        {"two empty fields", "~", nullptr},
        {"whole characters of every length", "页~\xC2\xA9\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
         nullptr},
        {"all 22", numbered_fields(22), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value of its own shows that the reason is written on refusal and left alone for a
        // readable reply.
        std::string reason = "untouched";
        EXPECT_EQ(harvest_rules_readable(c.reply.data(), c.reply.size(), &reason),
                  c.reason ? 0 : 1);
        EXPECT_EQ(reason, c.reason ? gbk(c.reason) : "untouched");
    }
}

TEST(harvest_rules, absent_rules_give_null_site_rules) {
    harvest_rules rules;
    // One field without a separator: it becomes the market's cookie, while field 2, the mall's, is
    // absent and so null rather than empty.
    parse_harvest_rules("only-cookie", &rules);
    site_rules mall = site_rules_of(rules, true);
    EXPECT_EQ(mall.cookie, nullptr);
    EXPECT_EQ(mall.page_count_pattern, nullptr);
    EXPECT_EQ(mall.async_pattern, nullptr);
    EXPECT_STREQ(site_rules_of(rules, false).cookie, "only-cookie");
}

struct address_case {
    const char* typed;
    const char* cleaned;
    const char* page3;
};

TEST(category_address, clean_up_and_page_addresses) {
    const address_case cases[] = {
        {"http://s.taobao.com/c.htm?cat=1&pageNo=5#list",
         "http://s.taobao.com/c.htm?cat=1&rnd=5&list",
         "http://s.taobao.com/c.htm?cat=1&rnd=5&list&pageNo=3&"},
        {"http://s.taobao.com/c.htm", "http://s.taobao.com/c.htm",
         "http://s.taobao.com/c.htm&pageNo=3&"},
        {"http://h/c.htm?a=1#x#y", "http://h/c.htm?a=1#x&y", "http://h/c.htm?a=1#x&y&pageNo=3&"},
        {"http://h/c.htm?pageNo=1&pageNo=2", "http://h/c.htm?rnd=1&rnd=2",
         "http://h/c.htm?rnd=1&rnd=2&pageNo=3&"},
    };
    for (const address_case& c : cases) {
        SCOPED_TRACE(c.typed);
        // pageNo= becomes rnd= wherever it stands and the last # becomes &, so ?a=1#x#y turns into
        // ?a=1#x&y. An address with neither comes back unchanged.
        std::string cleaned = clean_category_address(c.typed);
        EXPECT_EQ(cleaned, c.cleaned);
        // The page number is added as &pageNo=3& without a look for a ?, which is why c.htm turns
        // into c.htm&pageNo=3&.
        EXPECT_EQ(category_page_address(cleaned, 3), c.page3);
        EXPECT_EQ(cleaned.find(PAGE_PARAMETER), std::string::npos);
    }
}

TEST(category_address, mall_recognition_follows_the_settings) {
    app_settings values = settings_defaults();
    values.MALL_LABEL = "tmall";
    values.MALL_ALT_DOMAIN = "tmall.hk";
    settings_set(values);
    EXPECT_TRUE(is_mall_address("https://shop.tmall.com/category-1.htm?x=1"));
    EXPECT_TRUE(is_mall_address("https://a.tmall.hk/category-1.htm"));
    // The whole address is searched, not just its host, so the query is enough. The demo
    // catalogue's mall category depends on this.
    EXPECT_TRUE(is_mall_address("http://127.0.0.1:1/shop/c.htm?shop=demo.tmall.com"));
    EXPECT_FALSE(is_mall_address("https://tmall.com/category-1.htm"));       // no dot before
    EXPECT_FALSE(is_mall_address("https://shop.TMALL.com/category-1.htm"));  // case counts
    EXPECT_FALSE(is_mall_address("https://tmall.hk/c.htm"));                 // no dot before either
    EXPECT_FALSE(is_mall_address("https://shop123.taobao.com/category-1.htm"));
    settings_set(settings_defaults());
}

TEST(category_address, scheme_and_host_cuts_at_the_first_slash_after_the_host) {
    EXPECT_EQ(scheme_and_host("https://shop1.taobao.com/category-5.htm?x=/y"),
              "https://shop1.taobao.com");
    EXPECT_EQ(scheme_and_host("http://127.0.0.1:8765/shop/a.htm"), "http://127.0.0.1:8765");
    // Without a slash after the host nothing is cut and the query stays; without a scheme, as in
    // the next case, the first slash ends the host.
    EXPECT_EQ(scheme_and_host("http://host.only?x=1"), "http://host.only?x=1");
    EXPECT_EQ(scheme_and_host("shop1.taobao.com/c.htm"), "shop1.taobao.com");
}

TEST(category_address, input_is_cut_without_splitting_a_character) {
    std::string long_address = "http://h/" + std::string(CATEGORY_ADDRESS_MAX, 'a');
    EXPECT_EQ(category_address_input(long_address).size(), CATEGORY_ADDRESS_MAX);
    // A two-byte character across the limit is left out whole.
    std::string wide = std::string(CATEGORY_ADDRESS_MAX - 1, 'a') + gbk("页");
    // The wide text is one byte over: a cut at the limit would keep half of the last character, so
    // the result is one byte under it.
    EXPECT_EQ(category_address_input(wide), std::string(CATEGORY_ADDRESS_MAX - 1, 'a'));
    EXPECT_EQ(category_address_input("http://h/c.htm"), "http://h/c.htm");
}

TEST(category_address, only_plain_addresses_of_bounded_length_are_fetched) {
    EXPECT_TRUE(address_is_fetchable("http://h/c.htm?a=1 b"));
    EXPECT_FALSE(address_is_fetchable("http://h/c.htm?a=1\r\nX-Evil: 1"));
    // Eleven is the 9 bytes before the NUL, the NUL itself and the x; without the length the
    // string would end at the NUL and look like a plain address.
    EXPECT_FALSE(address_is_fetchable(std::string("http://h/\0x", 11)));
    // The prefix has 9 bytes, so this address is exactly BUILT_ADDRESS_MAX long and still
    // accepted; the next is one byte longer and refused.
    EXPECT_TRUE(address_is_fetchable("http://h/" + std::string(BUILT_ADDRESS_MAX - 9, 'a')));
    EXPECT_FALSE(address_is_fetchable("http://h/" + std::string(BUILT_ADDRESS_MAX - 8, 'a')));
}

TEST(harvest_result, lists_the_ids_with_the_host_of_the_site_kind) {
    category_harvest harvest;
    recording_view view;
    view.box = {"stale"};
    // An empty harvest is shown too: old lines go, the label says 0, and the add button stays off
    // as there is nothing to add.
    show_harvest_result(harvest, &view);
    EXPECT_TRUE(view.box.empty());
    EXPECT_EQ(view.count_label, gbk("共 0 个宝贝"));
    EXPECT_FALSE(view.add_enabled);

    ASSERT_EQ(harvested_ids_add(&harvest.ids, "11", 2), 1);
    ASSERT_EQ(harvested_ids_add(&harvest.ids, "22", 2), 1);
    show_harvest_result(harvest, &view);
    EXPECT_EQ(view.box, (std::vector<std::string>{"http://item.taobao.com/item.htm?id=11",
                                                  "http://item.taobao.com/item.htm?id=22"}));
    EXPECT_EQ(view.count_label, gbk("共 2 个宝贝"));
    EXPECT_TRUE(view.add_enabled);

    // The ids are stored without a host, so the flag alone changes the lines when the same harvest
    // is shown again.
    harvest.is_mall = true;
    show_harvest_result(harvest, &view);
    EXPECT_EQ(view.box.front(), "http://detail.tmall.com/item.htm?id=11");
}

TEST(harvested_ids, keeps_each_id_once_in_order_and_only_digits) {
    harvested_ids ids;
    const char* found[] = {"608112340101", "7", "608112340101", "12a", "", "1\r\n2", "7", "9"};
    // Of eight entries three are kept: two repeats and the three that are not digits throughout,
    // the empty one among them, change nothing. The return value differs from entry to entry, so
    // the outcome is checked through the list instead.
    for (const char* id : found) (void)harvested_ids_add(&ids, id, strlen(id));
    ASSERT_EQ(harvested_ids_count(ids), 3);
    EXPECT_STREQ(harvested_id_at(ids, 0), "608112340101");
    EXPECT_STREQ(harvested_id_at(ids, 1), "7");
    EXPECT_STREQ(harvested_id_at(ids, 2), "9");
    EXPECT_EQ(harvested_ids_add(&ids, "123456789012345678901", 21), 0);  // longer than an id

    harvested_ids_clear(&ids);
    EXPECT_EQ(harvested_ids_count(ids), 0);
    EXPECT_EQ(harvested_ids_add(&ids, "7", 1), 1);  // cleared ids may come again
}

TEST(harvested_ids, a_full_list_takes_no_more) {
    harvested_ids ids;
    for (int i = 0; i < HARVESTED_IDS_LIMIT; i++) {
        std::string id = std::to_string(1000000 + i);
        ASSERT_EQ(harvested_ids_add(&ids, id.c_str(), id.size()), 1);
    }
    // The search for a repeat comes before the check for room: a known id gives 0 even when the
    // list is full, and a new one gives -1.
    EXPECT_EQ(harvested_ids_add(&ids, "1000000", 7), 0);  // already there: no change
    EXPECT_EQ(harvested_ids_add(&ids, "5", 1), -1);
    EXPECT_EQ(harvested_ids_count(ids), HARVESTED_IDS_LIMIT);
}

}  // namespace
