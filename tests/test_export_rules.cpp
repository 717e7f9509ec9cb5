// The export rules without the export around them: exact prices, GBK titles, stock over SKUs,
// full-size picture addresses, the rule texts of the settings and the line that names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/export_rules.h"
#include "model/price_rule.h"
#include "model/rule_columns.h"
#include "model/title_rule.h"
#include "picture/full_size_address.h"
#include "support/recording_ports.h"

namespace {

// Calls the rule functions directly on values in memory, with no download and no package file.
// Money goes in as decimal text, while factors are whole ten-thousandths and amounts whole cents.
// Titles go in as GBK and are compared after conversion back to UTF-8. The table tests name the
// running row through SCOPED_TRACE or the failure message. Later tests follow the settings from
// their texts through the parsers into the rules, and then into the line that describes them.
// Several tests reuse one output variable, so each check has to stand before the next call
// overwrites it.
export_rules price_rules(int64_t factor, int64_t add_cents, price_rounding rounding) {
    export_rules rules;
    rules.price_factor = factor;
    rules.price_add = add_cents;
    rules.rounding = rounding;
    return rules;
}

// One row of the table. A factor of 12000 is × 1.2 and an add of -550 takes off 5.50. A null
// expected stands for two results at once: a return of 0 and an output left as it was.
struct price_case {
    const char* name;
    const char* price;
    int64_t factor;  // ten-thousandths
    int64_t add;     // cents
    price_rounding rounding;
    const char* expected;  // null: no price, left alone
};

// TENTH and WHOLE go to the nearest step with halves up, while NINETY only ever raises, to the
// next price ending in .90: 158.91 becomes 159.90, not 158.90.
constexpr price_rounding NONE = price_rounding::none, TENTH = price_rounding::tenth,
                         WHOLE = price_rounding::whole, NINETY = price_rounding::ninety;

// The steps run in a fixed order: factor, amount, rounding, then a floor of 0.01. For "100" that
// is 100 × 1.2 = 120, plus 5.00 = 125, raised to 125.90. The floor has to come last, since
// rounding can itself reach zero: 0.30 to a whole price is 0, which becomes 0.01.
TEST(price_rule, table) {
    const price_case cases[] = {
        {"factor", "100.00", 12000, 0, NONE, "120.00"},
        {"factor to a fraction of a cent rounds half up", "19.99", 11500, 0, NONE, "22.99"},
        // 0.105 and 1.005 have no exact binary form: a double rounds them down.
        {"an exact half cent rounds up", "0.10", 10500, 0, NONE, "0.11"},
        {"more decimals than the column", "1.005", 10000, 0, NONE, "1.01"},
        {"amount", "99", 10000, 50, NONE, "99.50"},
        {"factor below one", "8.80", 5000, 0, NONE, "4.40"},
        {"negative amount", "30.00", 10000, -550, NONE, "24.50"},
        {"to 0.1 down", "12.34", 10000, 0, TENTH, "12.30"},
        {"to 0.1 half up", "12.35", 10000, 0, TENTH, "12.40"},
        {"to 1 down", "12.49", 10000, 0, WHOLE, "12.00"},
        {"to 1 half up", "12.50", 10000, 0, WHOLE, "13.00"},
        {"to .90 raises", "158.60", 10000, 0, NINETY, "158.90"},
        {"to .90 keeps .90", "158.90", 10000, 0, NINETY, "158.90"},
        {"to .90 above .90 goes to the next", "158.91", 10000, 0, NINETY, "159.90"},
        {"to .90 from a whole price", "159.00", 10000, 0, NINETY, "159.90"},
        {"factor, amount and .90", "100", 12000, 500, NINETY, "125.90"},
        {"floor after an amount", "10.00", 10000, -2000, NONE, "0.01"},
        {"floor after rounding", "0.30", 10000, 0, WHOLE, "0.01"},
        {"floor of .90 below zero", "1.00", 10000, -500, NINETY, "0.01"},
        {"the largest price and factor", "999999999.99", 10000000, 0, NONE, "999999999990.00"},
        {"empty", "", 12000, 0, NONE, nullptr},
        {"text", "abc", 12000, 0, NONE, nullptr},
        {"two points", "1.2.3", 12000, 0, NONE, nullptr},
        {"a sign", "-5.00", 12000, 0, NONE, nullptr},
        {"an exponent", "1e3", 12000, 0, NONE, nullptr},
        {"a range", "10.00-20.00", 12000, 0, NONE, nullptr},
        {"too many digits", "1234567890", 12000, 0, NONE, nullptr},
        {"too many decimals", "1.0000001", 12000, 0, NONE, nullptr},
    };
    for (const price_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker shows that a refused price writes nothing; an empty start value could not
        // tell "not written" from "cleared".
        std::string out = "untouched";
        const int result =
            apply_price_rule(price_rules(c.factor, c.add, c.rounding), c.price, &out);
        EXPECT_EQ(result, c.expected ? 1 : 0);
        EXPECT_EQ(out, c.expected ? c.expected : "untouched");
    }
}

TEST(price_rule, the_item_price_stays_within_its_skus) {
    const export_rules rules = price_rules(13300, 99, NINETY);
    // Each SKU reads price:quantity::properties, and the properties hold semicolons and colons of
    // their own. Splitting at every ";" would take "20509:28383" for a SKU, when it belongs to the
    // one before it.
    const char* skus =
        "40.00:3::1627207:28341;20509:28383;60.00:2::1627207:28342;20509:28383;"
        "50.00:1::1627207:28343;20509:28383;";
    ruled_columns out;
    std::vector<std::string> notes;
    apply_export_rules(rules, "t", "50.00", "6", skus, &out, &notes);
    // 40 × 1.33 + 0.99 = 54.19; 60 × 1.33 + 0.99 = 80.79; 50 × 1.33 + 0.99 = 67.49.
    EXPECT_EQ(out.sku_props,
              "54.90:3::1627207:28341;20509:28383;80.90:2::1627207:28342;20509:28383;"
              "67.90:1::1627207:28343;20509:28383;");
    // The item's 50.00 goes through the same rule as the SKU at 50.00, 67.49 raised to 67.90, so
    // it still equals one SKU's price and lies between 54.90 and 80.90.
    EXPECT_EQ(out.price, "67.90");
    EXPECT_EQ(out.num, "6");  // no stock rule
    EXPECT_TRUE(notes.empty());
}

TEST(stock_rule, fixes_every_sku_and_sums_them_for_the_item) {
    export_rules rules;
    rules.stock = 7;
    ruled_columns out;
    std::vector<std::string> notes;
    apply_export_rules(rules, "t", "9.90", "100", "9.90:40::1:2;3:4;9.90:60::1:5;3:4;x:9::1:6;",
                       &out, &notes);
    // Only the quantity changes. The price "x" is no number, but without a price rule it is not
    // looked at, so it gives no note either.
    EXPECT_EQ(out.sku_props, "9.90:7::1:2;3:4;9.90:7::1:5;3:4;x:7::1:6;");
    // Three SKUs at 7 each make 21; the item's earlier 100 plays no part.
    EXPECT_EQ(out.num, "21");
    EXPECT_EQ(out.price, "9.90");  // no price rule

    // Without SKUs there is nothing to sum, so the item takes the fixed stock itself instead of 0.
    // The call must also clear the SKU text left in out by the call before.
    apply_export_rules(rules, "t", "9.90", "100", "", &out, &notes);
    EXPECT_EQ(out.num, "7");
    EXPECT_EQ(out.sku_props, "");
    // Zero is a rule like any other number. An empty setting parses to -1 instead, so a test for
    // "not zero" would wrongly switch this rule off.
    rules.stock = 0;
    apply_export_rules(rules, "t", "9.90", "100", "9.90:40::1:2;", &out, &notes);
    EXPECT_EQ(out.num, "0");
    EXPECT_TRUE(notes.empty());
}

TEST(price_rule, a_sku_price_that_is_no_number_is_kept_and_logged) {
    const export_rules rules = price_rules(20000, 0, NONE);
    ruled_columns out;
    std::vector<std::string> notes;
    apply_export_rules(rules, gbk("裙子").c_str(), "10.00", "3", "abc:1::1:2;5.00:2::1:3;", &out,
                       &notes);
    // One unreadable price does not stop the rest: the second SKU still doubles from 5.00 to
    // 10.00, and the item from 10.00 to 20.00.
    EXPECT_EQ(out.sku_props, "abc:1::1:2;10.00:2::1:3;");
    EXPECT_EQ(out.price, "20.00");
    // ASSERT, because the next line reads notes[0]. The note carries the item's title and the
    // number of SKUs concerned.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(utf8(notes[0]), "裙子 @ 1 个规格的价格不是数字，未按导出规则修改");
}

// A replacement never matches the second byte of a double-byte character, at every edge of the
// lead and trail ranges; a byte outside the lead range is a character of its own.
TEST(title_rule, replacement_never_matches_inside_a_character_at_the_range_edges) {
    // 0x81 and 0xFE are the two ends of the lead range; 0x80 and 0xFF lie just outside it.
    for (const unsigned char lead : {0x80, 0x81, 0xFE, 0xFF}) {
        for (const unsigned char trail : {0x40, 0x7E, 0x80, 0xFE}) {
            SCOPED_TRACE(testing::Message() << std::hex << int(lead) << " " << int(trail));
            const std::string text{static_cast<char>(lead), static_cast<char>(trail), 'z'};
            const bool pair = lead != 0x80 && lead != 0xFF;
            // The text searched for is the trail byte and "z". After 0x81 the byte 0x40 belongs to
            // the character, so nothing matches; after 0x80 it starts a new one, so 0x80 0x40 "z"
            // becomes 0x80 "x".
            const std::string expected = pair ? text : std::string{static_cast<char>(lead), 'x'};
            EXPECT_EQ(replace_gbk(text, std::string{static_cast<char>(trail), 'z'}, "x"), expected);
        }
    }
}

TEST(title_rule, replacements_in_order_on_gbk_text) {
    export_rules rules;
    // Each replacement works on the result of the one before: 旧款 becomes 新款, which the second pair
    // turns into 2024新款. An empty new text deletes what it matches.
    rules.title_replacements = {
        {gbk("旧款"), gbk("新款")}, {gbk("新款"), gbk("2024新款")}, {"a", "b"}, {gbk("包邮"), ""}};
    // "乤" is 0x81 0x61: its second byte is an "a" that must not be replaced.
    const std::string title = gbk("旧款乤a连衣裙包邮");
    // Starts as true to show that the call sets the flag even when nothing is cut.
    bool cut = true;
    EXPECT_EQ(utf8(apply_title_rule(rules, title.c_str(), &cut)), "2024新款乤b连衣裙");
    EXPECT_FALSE(cut);
    EXPECT_EQ(replace_gbk("aaa", "aa", "x"), "xa");  // left to right, not overlapping
}

TEST(title_rule, cut_to_sixty_bytes_on_a_character_boundary) {
    // Thirty characters are exactly 60 bytes in GBK but 90 in UTF-8, which is why the expected
    // texts below are taken in steps of 3 bytes.
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += "裙";
    export_rules rules;
    bool cut = false;

    // No title rule: the title is not touched, not even cut.
    const std::string long_title = gbk((thirty + "长").c_str());
    EXPECT_EQ(apply_title_rule(rules, long_title.c_str(), &cut), long_title);

    // One byte of prefix: 59 bytes are left, the title keeps 29 whole characters.
    rules.title_prefix = "A";
    std::string out = apply_title_rule(rules, gbk(thirty.c_str()).c_str(), &cut);
    EXPECT_TRUE(cut);
    // 1 + 29 × 2 = 59. The last free byte stays unused, since filling it would split a character.
    EXPECT_EQ(out.size(), 59u);
    EXPECT_EQ(utf8(out), "A" + thirty.substr(0, 29 * 3));

    // A suffix stays: the title's own text gives way.
    rules.title_prefix = "";
    rules.title_suffix = gbk("包邮");
    out = apply_title_rule(rules, gbk(thirty.c_str()).c_str(), &cut);
    // The suffix takes 4 bytes and leaves 56, which is 28 characters of the title.
    EXPECT_EQ(utf8(out), thirty.substr(0, 28 * 3) + "包邮");
    EXPECT_EQ(out.size(), TITLE_LIMIT_BYTES);

    // Within the limit nothing is cut.
    out = apply_title_rule(rules, gbk("短标题").c_str(), &cut);
    EXPECT_FALSE(cut);
    EXPECT_EQ(utf8(out), "短标题包邮");

    // Prefix and suffix longer than the limit together: the end of the whole goes.
    rules.title_prefix = gbk(thirty.substr(0, 20 * 3).c_str());
    rules.title_suffix = gbk(thirty.substr(0, 20 * 3).c_str()) + "x";
    out = apply_title_rule(rules, gbk("题").c_str(), &cut);
    EXPECT_TRUE(cut);
    // The prefix takes 40 bytes and 题 2, which leaves 18 bytes, or 9 characters, of the suffix.
    // The suffix's closing "x" is lost with the rest.
    EXPECT_EQ(utf8(out), thirty.substr(0, 20 * 3) + "题" + thirty.substr(0, 9 * 3));
}

TEST(title_rule, a_cut_title_is_logged) {
    export_rules rules;
    rules.title_suffix = gbk("【包邮】");
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += "衣";
    ruled_columns out;
    std::vector<std::string> notes;
    // The cut flag of the title rule turns into a note here. The suffix is 8 bytes in GBK, so 52
    // bytes, or 26 characters, of the title remain.
    apply_export_rules(rules, gbk(thirty.c_str()).c_str(), "1.00", "1", "", &out, &notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(utf8(notes[0]),
              "标题超出 60 字节，已截短为：" + thirty.substr(0, 26 * 3) + "【包邮】");
}

// A title exported before (an item of one's own package) comes out of the rules as it went in:
// nothing they add is added twice, and a title cut once is not cut again.
TEST(title_rule, a_title_exported_before_is_not_ruled_twice) {
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += "衣";
    struct again_case {
        const char* name;
        const char* prefix;
        const char* suffix;
        std::vector<std::pair<const char*, const char*>> replacements;
        std::string title, once;  // UTF-8
        bool cut_once;
    };
    const again_case cases[] = {
        {"prefix", "【包邮】", "", {}, "连衣裙", "【包邮】连衣裙", false},
        {"suffix", "", " 包邮", {}, "连衣裙", "连衣裙 包邮", false},
        {"both", "【新】", "【包邮】", {}, "【新】连衣裙", "【新】连衣裙【包邮】", false},
        {"replacement holding its text",
         "",
         "",
         {{"包邮", "【包邮】"}},
         "包邮连衣裙包邮",
         "【包邮】连衣裙【包邮】",
         false},
        {"replacements in a chain",
         "",
         "",
         {{"旧款", "新款"}, {"新款", "2024新款"}},
         "旧款裙",
         "2024新款裙",
         false},
        // The prefix is not the title's own text: a replacement leaves it alone.
        {"replacement inside the prefix",
         "【包邮】",
         "",
         {{"包邮", "免邮"}},
         "包邮裙",
         "【包邮】免邮裙",
         false},
        {"cut", "【包邮】", "", {}, thirty, "【包邮】" + thirty.substr(0, 26 * 3), true},
        {"cut with a suffix",
         "",
         "【包邮】",
         {},
         thirty,
         thirty.substr(0, 26 * 3) + "【包邮】",
         true},
        // "乤" ends in the byte of "a": that is no suffix "a" to take off.
        {"suffix inside a character", "", "a", {}, "裙乤", "裙乤a", false},
    };
    for (const again_case& c : cases) {
        SCOPED_TRACE(c.name);
        export_rules rules;
        rules.title_prefix = gbk(c.prefix);
        rules.title_suffix = gbk(c.suffix);
        for (const auto& [from, to] : c.replacements)
            rules.title_replacements.push_back({gbk(from), gbk(to)});
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // in every row.
        bool cut = !c.cut_once;
        const std::string once = apply_title_rule(rules, gbk(c.title.c_str()).c_str(), &cut);
        EXPECT_EQ(utf8(once), c.once);
        EXPECT_EQ(cut, c.cut_once);
        cut = true;
        // The second pass must set the prefix and suffix apart before it replaces or measures.
        // Otherwise the 包邮 inside the prefix 【包邮】 would become 免邮, and a title already cut to 52
        // bytes plus its 8-byte prefix would be cut again.
        EXPECT_EQ(utf8(apply_title_rule(rules, once.c_str(), &cut)), c.once);
        EXPECT_FALSE(cut);
    }
    // Where the result does not hold what it replaces, every occurrence is replaced as before.
    EXPECT_EQ(replace_gbk_not_again("xab", "ab", "xa"), "xxa");
    // The new text "bab" holds "ab", so an "ab" already standing inside a "bab" is skipped. The
    // second "ab" here does follow a "b", but that "b" was used up by the first match, so both are
    // replaced.
    EXPECT_EQ(replace_gbk_not_again("abab", "ab", "bab"), "babbab");
    EXPECT_EQ(replace_gbk_not_again("babbab", "ab", "bab"), "babbab");
}

TEST(full_size_address, suffix_table) {
    // The suffix is looked for before any "?" or "#", and that tail is put back afterwards.
    // Suffixes can be stacked, as in "_640x640q90.jpg_.webp". What remains must still end like a
    // picture's name: "photo_60x60.jpg" would leave only "photo", so it is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"https://img.alicdn.com/i1/O1CN01a.jpg_430x430q90.jpg",
         "https://img.alicdn.com/i1/O1CN01a.jpg"},
        {"https://img.alicdn.com/i1/a.jpg_60x60.jpg", "https://img.alicdn.com/i1/a.jpg"},
        {"https://img.alicdn.com/i1/a.jpg_Q90.jpg", "https://img.alicdn.com/i1/a.jpg"},
        {"https://img.alicdn.com/i1/a.jpg_.webp", "https://img.alicdn.com/i1/a.jpg"},
        {"https://img.alicdn.com/i1/a.png_640x640q90.jpg_.webp", "https://img.alicdn.com/i1/a.png"},
        {"//gd1.alicdn.com/a.jpg_720x720q50s150.jpg", "//gd1.alicdn.com/a.jpg"},
        {"http://x/a.JPG_400x400.JPG", "http://x/a.JPG"},
        {"http://x/a.jpg_sum.jpg", "http://x/a.jpg"},
        {"http://x/a.jpg_60x60.jpg?v=2#top", "http://x/a.jpg?v=2#top"},
        // Left alone: no suffix, or what stays would be no picture's name.
        {"https://img.alicdn.com/i1/a.jpg", "https://img.alicdn.com/i1/a.jpg"},
        {"http://x/photo_60x60.jpg", "http://x/photo_60x60.jpg"},
        {"http://x/a.jpg_big.jpg", "http://x/a.jpg_big.jpg"},
        {"http://x/a.jpg_60x.jpg", "http://x/a.jpg_60x.jpg"},
        {"http://x/a.jpg_60x60q.jpg", "http://x/a.jpg_60x60q.jpg"},
        {"http://x/a.jpg_/60x60.jpg", "http://x/a.jpg_/60x60.jpg"},
        {"http://x/_.webp", "http://x/_.webp"},
        {"http://x/a.jpg?size=_60x60.jpg", "http://x/a.jpg?size=_60x60.jpg"},
        {"", ""},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(full_size_address(address), expected);
}

TEST(rule_texts, parsers_accept_and_refuse) {
    // The parsers return an empty text on success and the message to show on refusal.
    int64_t n = -1;
    EXPECT_EQ(parse_price_factor(" 1.2 ", &n), "");
    EXPECT_EQ(n, 12000);
    EXPECT_EQ(parse_price_factor("0.0001", &n), "");
    EXPECT_EQ(n, 1);
    for (const char* refused : {"0", "0.00", "abc", "", "-1", "1.23456", "1001", "1,2", "1.2x"}) {
        // Set afresh for each text, so that the check below proves a refused factor leaves the
        // caller's value alone.
        n = -1;
        EXPECT_NE(parse_price_factor(refused, &n), "") << refused;
        EXPECT_EQ(n, -1) << refused;
    }
    EXPECT_EQ(parse_price_factor("0", &n), "价格倍数不能为 0");
    // Unlike the factor, the amount may carry a sign. It is read into cents, so -3.5 gives -350
    // and a third decimal is refused.
    EXPECT_EQ(parse_price_add("-3.5", &n), "");
    EXPECT_EQ(n, -350);
    EXPECT_EQ(parse_price_add("+5", &n), "");
    EXPECT_EQ(n, 500);
    for (const char* refused : {"5.001", "five", "", "1000001", "--1"})
        EXPECT_NE(parse_price_add(refused, &n), "") << refused;

    price_rounding r = NONE;
    EXPECT_EQ(parse_price_round(".9", &r), "");
    EXPECT_EQ(r, NINETY);
    EXPECT_EQ(parse_price_round("0.1", &r), "");
    EXPECT_EQ(r, TENTH);
    EXPECT_NE(parse_price_round("2", &r), "");

    int stock = 5;
    // An empty text is accepted and means no stock rule, stored as -1; the start value of 5 shows
    // that it is really written.
    EXPECT_EQ(parse_stock("", &stock), "");
    EXPECT_EQ(stock, -1);
    EXPECT_EQ(parse_stock("999999", &stock), "");
    EXPECT_EQ(stock, 999999);
    for (const char* refused : {"1000000", "-1", "1.5", "many"})
        EXPECT_NE(parse_stock(refused, &stock), "") << refused;

    std::string gbk_text;
    EXPECT_EQ(parse_rule_text("【包邮】", &gbk_text), "");
    EXPECT_EQ(gbk_text, gbk("【包邮】"));
    // The text must have a GBK form, and the message names the character that has none.
    EXPECT_EQ(parse_rule_text("新款😀", &gbk_text), "文字中的字符 \"😀\" 无法用 GBK 表示");
    EXPECT_NE(parse_rule_text("a\tb", &gbk_text), "");
    EXPECT_NE(parse_rule_text(std::string(201, 'x'), &gbk_text), "");

    title_replacement t;
    // The split is at the first "=", so the new text may hold more of them. The old text may not
    // be empty, but the new one may.
    EXPECT_EQ(parse_title_replacement("旧=新=更新", &t), "");
    EXPECT_EQ(t.from, gbk("旧"));
    EXPECT_EQ(t.to, gbk("新=更新"));
    EXPECT_EQ(parse_title_replacement("包邮=", &t), "");
    EXPECT_EQ(t.to, "");
    EXPECT_EQ(parse_title_replacement("no equals", &t), "标题替换要写成 旧文字=新文字");
    EXPECT_EQ(parse_title_replacement("=x", &t), "标题替换的旧文字不能为空");
}

TEST(export_settings_from, defaults_change_nothing_and_bad_values_keep_theirs) {
    export_settings chosen;
    // The list of problems is optional: null is accepted, and the return value still counts the
    // refused settings.
    EXPECT_EQ(export_settings_from(settings_defaults(), &chosen, nullptr), 0);
    // A reference into chosen, so the checks after the second call see that call's rules without
    // fetching them again.
    const export_rules& rules = chosen.rules;
    EXPECT_FALSE(price_rule_active(rules) || title_rule_active(rules) || stock_rule_active(rules));
    EXPECT_TRUE(chosen.options.full_size_pictures);
    EXPECT_EQ(chosen.options.columns, PACKAGE_COLUMNS_60);

    app_settings s = settings_defaults();
    s.price_factor = "1.5";
    s.price_add = "lots";
    s.price_round = "1";
    s.title_replace = {"a=b", "broken", "c=d"};
    s.stock = "12";
    s.full_size_pictures = "0";
    s.PACKAGE_COLUMNS = PACKAGE_COLUMNS_67;
    std::vector<std::string> problems;
    // The two refusals are "lots" and "broken". Each costs only its own setting or entry, and the
    // good values around them are still taken.
    EXPECT_EQ(export_settings_from(s, &chosen, &problems), 2);
    EXPECT_EQ(rules.price_factor, 15000);
    EXPECT_EQ(rules.price_add, 0);
    EXPECT_EQ(rules.rounding, WHOLE);
    ASSERT_EQ(rules.title_replacements.size(), 2u);
    // "broken" leaves no gap in the list: c=d, third in the settings, is second here.
    EXPECT_EQ(rules.title_replacements[1].from, "c");
    EXPECT_EQ(rules.stock, 12);
    EXPECT_FALSE(chosen.options.full_size_pictures);
    EXPECT_EQ(chosen.options.columns, PACKAGE_COLUMNS_67);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("price_add"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("title_replace"), std::string::npos) << problems[1];
}

TEST(describe_export_rules, names_the_rules_in_force) {
    export_rules rules;
    export_options options;
    EXPECT_EQ(utf8(describe_export_rules(rules, options)),
              "导出规则: 价格 不变; 标题 不变; 库存 不变; 图片 下载原图");
    // Replaces the whole rule set, so nothing set on the old one carries over; the later
    // assignment drops the two replacements in the same way.
    rules = price_rules(12000, 500, NINETY);
    rules.title_replacements = {{"a", "b"}, {"c", "d"}};
    // The factor shows at least two decimals and more only where needed: 12000 reads ×1.20, 11250
    // below reads ×1.125. Replacements are counted, not listed.
    EXPECT_EQ(utf8(describe_export_rules(rules, options)),
              "导出规则: 价格 ×1.20 +5.00 取整到 .90; 标题替换 2 条; 库存 不变; 图片 下载原图");
    rules = price_rules(11250, -350, TENTH);
    rules.title_prefix = gbk("【新】");
    rules.stock = 50;
    options.full_size_pictures = false;
    EXPECT_EQ(utf8(describe_export_rules(rules, options)),
              "导出规则: 价格 ×1.125 -3.50 取整到 0.1; 标题前缀 \"【新】\"; 库存 固定为 50; "
              "图片 按原地址");
}

}  // namespace
