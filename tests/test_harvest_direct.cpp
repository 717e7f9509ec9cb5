// The direct path of the category harvest and the rules request, against the reference vendor
// service with a catalogue of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared_state.h"
#include "harvest/harvest_direct.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/rules_request.h"
#include "net/http.h"
#include "net/socket_pool.h"
#include "support/recording_ports.h"
#include "support/recording_view.h"
#include "support/shop_catalogue.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

// What the harvest asked for, through the hooks.
struct fetch_record {
    std::string address;
    std::string cookie;  // "<none>" without one
};
// The hook signatures carry no context pointer, so the records live at namespace scope. SetUp
// empties them before each fixture test; a test that harvests twice clears them itself where it
// counts again.
std::vector<fetch_record> g_fetches;
std::vector<int> g_pauses;

// Records the request before passing it to the real harvest_fetch, so a request that fails is
// counted as well.
http_result* recording_fetch(const char* address, const char* cookie) {
    g_fetches.push_back({address, cookie ? cookie : "<none>"});
    return harvest_fetch(address, cookie);
}

// Notes the length and returns at once, so the tests can check the pauses without waiting for
// them.
void recording_pause(int milliseconds) {
    g_pauses.push_back(milliseconds);
}

std::vector<std::string> gbk_lines(const std::vector<const char*>& utf8_lines) {
    std::vector<std::string> out;
    for (const char* line : utf8_lines) out.push_back(gbk(line));
    return out;
}

std::vector<std::string> ids_of(const category_harvest& harvest) {
    std::vector<std::string> out;
    for (int i = 0; i < harvested_ids_count(harvest.ids); i++)
        out.emplace_back(harvested_id_at(harvest.ids, i));
    return out;
}

// googletest builds a new object for each test, so the rules, harvest and view start fresh.
// catalogue is declared before vendor and thus destroyed after it: the directory outlives the
// service that was started on it.
struct direct_fixture : ::testing::Test {
    temp_dir catalogue;
    vendor_service vendor;
    harvest_rules rules;
    category_harvest harvest;
    recording_view view;

    static void SetUpTestSuite() { socket_pool_init(); }

    void SetUp() override {
        g_fetches.clear();
        g_pauses.clear();
        write_shop_basics(catalogue);
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        parse_harvest_rules(gbk(test_rules_text().c_str()).c_str(), &rules);
    }
    std::string shop(const std::string& rest) const { return vendor.base + "/shop/" + rest; }
    // A second call in the same test reuses harvest and view, so counters of the view such as
    // results_shown add up over both runs.
    harvest_outcome run(const std::string& address) {
        return harvest_direct(address, rules, &harvest, &view,
                              harvest_hooks{recording_fetch, recording_pause});
    }
    std::vector<std::string> fetched() const {
        std::vector<std::string> out;
        for (const fetch_record& f : g_fetches) out.push_back(f.address);
        return out;
    }
};

TEST_F(direct_fixture, three_pages_are_read_with_the_cookie_and_a_pause_after_pages_2_and_3) {
    // An item before the list start and one after the list end are not part of the list.
    write_shop_page(
        catalogue, "cat-5.htm", 1,
        market_page({"11", "12", "13"}, 1, 3, R"(<div class="item" data-id="901"></div>)",
                    R"(<div class="item" data-id="902"></div>)"));
    write_shop_page(catalogue, "cat-5.htm", 2, market_page({"14", "12", "15"}, 2, 3));
    write_shop_page(catalogue, "cat-5.htm", 3, market_page({"16", "16"}, 3, 3));

    // The typed address already names page 2 and has a fragment. Cleaning turns pageNo= into rnd=
    // and the # into &, so the harvest starts at the first page, and the page parameter added
    // later is the single one and not part of a fragment.
    EXPECT_EQ(run(shop("cat-5.htm?spm=1&pageNo=2#top")), harvest_outcome::shown);

    std::string cleaned = shop("cat-5.htm?spm=1&rnd=2&top");
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{cleaned, cleaned + "&pageNo=2&", cleaned + "&pageNo=3&"}));
    for (const fetch_record& f : g_fetches) EXPECT_EQ(f.cookie, TEST_MARKET_COOKIE);
    // The pause belongs to the pages after the first: two for three pages.
    EXPECT_EQ(g_pauses, (std::vector<int>{HARVEST_PAGE_PAUSE_MS, HARVEST_PAGE_PAUSE_MS}));
    EXPECT_EQ(HARVEST_PAGE_PAUSE_MS, 300);

    // The lists hold eight ids, of which 12 and 16 come twice, so six remain. Four progress lines
    // and six result lines are appended, though the box ends with six because the result clears
    // it.
    EXPECT_EQ(view.appended.size(), 4u + 6u);
    std::vector<std::string> progress(view.appended.begin(), view.appended.begin() + 4);
    EXPECT_EQ(progress, gbk_lines({"批量获取宝贝地址...", "共 3 页。\r\n正在读取第 1 页...",
                                   "正在读取第 2 页...", "正在读取第 3 页..."}));
    EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"11", "12", "13", "14", "15", "16"}));
    EXPECT_EQ(view.results_shown, 1);
    EXPECT_EQ(view.box.front(), "http://item.taobao.com/item.htm?id=11");
    EXPECT_EQ(view.box.size(), 6u);
    EXPECT_EQ(view.count_label, gbk("共 6 个宝贝"));
    EXPECT_TRUE(view.add_enabled);
    EXPECT_FALSE(harvest.is_mall);
}

TEST_F(direct_fixture, a_single_page_makes_no_pause) {
    write_shop_page(catalogue, "cat-1.htm", 1, market_page({"21"}, 1, 1));
    EXPECT_EQ(run(shop("cat-1.htm?x=1")), harvest_outcome::shown);
    EXPECT_EQ(g_fetches.size(), 1u);
    EXPECT_TRUE(g_pauses.empty());
}

TEST_F(direct_fixture, a_mall_category_uses_the_mall_rules_cookie_and_item_host) {
    write_shop_page(catalogue, "category-7.htm", 1, mall_page({"31", "32"}, 1, 2));
    write_shop_page(catalogue, "category-7.htm", 2, mall_page({"33"}, 2, 2));

    // The host is the local service; demo.tmall.com in the query is what makes the address count
    // as a mall one. That choice then decides the cookie, the patterns and the host of the result
    // lines.
    EXPECT_EQ(run(shop("category-7.htm?shop=demo.tmall.com")), harvest_outcome::shown);
    EXPECT_TRUE(harvest.is_mall);
    for (const fetch_record& f : g_fetches) EXPECT_EQ(f.cookie, TEST_MALL_COOKIE);
    EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"31", "32", "33"}));
    EXPECT_EQ(view.box, (std::vector<std::string>{"http://detail.tmall.com/item.htm?id=31",
                                                  "http://detail.tmall.com/item.htm?id=32",
                                                  "http://detail.tmall.com/item.htm?id=33"}));
}

TEST_F(direct_fixture, an_asynchronous_list_address_restarts_the_harvest_there) {
    // The page names its list by a path alone. The harvest puts the scheme and host of the current
    // address in front of it and starts over there, with the page count of the new address.
    write_shop_page(catalogue, "cat-9.htm", 1, async_page("/shop/cat-9-list.htm?mid=9"));
    write_shop_page(catalogue, "cat-9-list.htm", 1, market_page({"41", "42"}, 1, 2));
    write_shop_page(catalogue, "cat-9-list.htm", 2, market_page({"43"}, 2, 2));

    EXPECT_EQ(run(shop("cat-9.htm?spm=1")), harvest_outcome::shown);
    std::string list = shop("cat-9-list.htm?mid=9");
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{shop("cat-9.htm?spm=1"), list, list + "&pageNo=2&"}));
    EXPECT_EQ(view.clears, 3);  // two starts and the result
    EXPECT_EQ(view.appended[0], gbk("批量获取宝贝地址..."));
    EXPECT_EQ(view.appended[1], gbk("批量获取宝贝地址..."));
    EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"41", "42", "43"}));
}

TEST_F(direct_fixture, restarts_are_bounded) {
    // Four restarts in a row are followed ...
    for (int i = 0; i < HARVEST_RESTART_LIMIT; i++)
        write_shop_page(catalogue, "hop-" + std::to_string(i) + ".htm", 1,
                        async_page("/shop/hop-" + std::to_string(i + 1) + ".htm?x=1"));
    // The chain is hop-0 to hop-4 with a limit of 4: four pages that lead on and this last one
    // with an ordinary list, so five fetches end in a result.
    write_shop_page(catalogue, "hop-" + std::to_string(HARVEST_RESTART_LIMIT) + ".htm", 1,
                    market_page({"51"}, 1, 1));
    EXPECT_EQ(run(shop("hop-0.htm?x=1")), harvest_outcome::shown);
    EXPECT_EQ(g_fetches.size(), size_t(HARVEST_RESTART_LIMIT + 1));
    EXPECT_EQ(ids_of(harvest), std::vector<std::string>{"51"});

    // ... and the fifth ends the harvest instead of going round for ever.
    g_fetches.clear();
    // A page that leads to itself: the first fetch plus four followed restarts make five requests,
    // and the address on the fifth page is the one refused, hence the 5 in the message.
    write_shop_page(catalogue, "loop.htm", 1, async_page("/shop/loop.htm?again=1"));
    EXPECT_EQ(run(shop("loop.htm?x=1")), harvest_outcome::failed);
    EXPECT_EQ(g_fetches.size(), size_t(HARVEST_RESTART_LIMIT + 1));
    EXPECT_EQ(view.box, gbk_lines({"批量获取宝贝地址...",
                                   "错误:", "分类页连续 5 次转向异步宝贝列表地址，已停止。"}));
    EXPECT_EQ(view.results_shown, 1);  // the first run only
    EXPECT_FALSE(view.add_enabled);
}

TEST_F(direct_fixture, a_page_without_count_or_async_address_finds_no_items) {
    // A count of -1 leaves the count text out of the page. Item 61 is on it, yet without a count
    // and without an async address no list is read, so the outcome is no_items.
    write_shop_page(catalogue, "cat-0.htm", 1, market_page({"61"}, 1, -1));
    EXPECT_EQ(run(shop("cat-0.htm?x=1")), harvest_outcome::no_items);
    EXPECT_EQ(view.box,
              gbk_lines({"批量获取宝贝地址...", "没有找到任何宝贝，如有疑问请联系我们的客服。",
                         "\r\n如果你确认该分类下存在宝贝列表，可以尝试勾选下面的登录淘宝网"
                         "获取宝贝分类，然后重试。"}));
    EXPECT_EQ(view.count_label, "");
    EXPECT_FALSE(view.add_enabled);

    view.login_shown = false;
    EXPECT_EQ(run(shop("cat-0.htm?x=1")), harvest_outcome::no_items);
    EXPECT_EQ(view.box,
              gbk_lines({"批量获取宝贝地址...", "没有找到任何宝贝，如有疑问请联系我们的客服。"}));
    EXPECT_EQ(view.results_shown, 0);
}

TEST_F(direct_fixture, a_failing_page_2_of_3_ends_without_a_result) {
    // Page 2 is left unwritten, so the service answers it with 404. Page 3 exists, which makes the
    // two fetches below prove that the harvest stops at the failure and does not skip over it.
    write_shop_page(catalogue, "cat-3.htm", 1, market_page({"71", "72"}, 1, 3));
    write_shop_page(catalogue, "cat-3.htm", 3, market_page({"73"}, 3, 3));

    EXPECT_EQ(run(shop("cat-3.htm?x=1")), harvest_outcome::failed);
    ASSERT_EQ(view.box.size(), 5u);
    EXPECT_EQ(view.box[2], gbk("正在读取第 2 页..."));
    EXPECT_EQ(view.box[3], gbk("错误:"));
    EXPECT_NE(view.box[4].find("404"), std::string::npos) << utf8(view.box[4]);
    EXPECT_EQ(g_fetches.size(), 2u);
    // A page's pause comes after it was read: page 1 has none and page 2 failed before its own.
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"71", "72"}));  // kept, not shown
    EXPECT_EQ(view.results_shown, 0);
    EXPECT_FALSE(view.add_enabled);
}

TEST_F(direct_fixture, a_failing_first_page_shows_the_fetch_message) {
    EXPECT_EQ(run(shop("missing.htm?x=1")), harvest_outcome::failed);
    ASSERT_EQ(view.box.size(), 3u);
    EXPECT_EQ(view.box[1], gbk("错误:"));
    EXPECT_FALSE(view.box[2].empty());

    EXPECT_EQ(run("http://127.0.0.1:1/shop/c.htm?x=1"), harvest_outcome::failed);
    EXPECT_EQ(view.box[1], gbk("错误:"));
}

TEST_F(direct_fixture, addresses_without_query_or_with_two_fragments_are_paged_as_they_are) {
    // The page parameters join the path of an address without "?": the service then knows no
    // such page, and page 2 fails.
    write_shop_page(catalogue, "plain.htm", 1, market_page({"81"}, 1, 2));
    EXPECT_EQ(run(shop("plain.htm")), harvest_outcome::failed);
    EXPECT_EQ(fetched(),
              (std::vector<std::string>{shop("plain.htm"), shop("plain.htm&pageNo=2&")}));

    g_fetches.clear();
    write_shop_page(catalogue, "frag.htm", 1, market_page({"82"}, 1, 1));
    // Cleaning replaces the last # and leaves the one before it, so #a#b becomes #a&b. One page is
    // enough here, as no page parameter has to follow.
    EXPECT_EQ(run(shop("frag.htm?x=1#a#b")), harvest_outcome::shown);
    EXPECT_EQ(fetched(), std::vector<std::string>{shop("frag.htm?x=1#a&b")});
}

TEST_F(direct_fixture, absurd_page_counts_and_restart_addresses_are_refused) {
    write_shop_page(catalogue, "huge.htm", 1, market_page({"91"}, 1, HARVEST_PAGE_LIMIT + 1));
    EXPECT_EQ(run(shop("huge.htm?x=1")), harvest_outcome::failed);
    EXPECT_EQ(g_fetches.size(), 1u);
    EXPECT_EQ(view.box.back(), gbk("分类共 1001 页，超过了 1000 页的上限。"));

    g_fetches.clear();
    // A line break in the address would end the request line and add a header of the page's
    // choosing. The restart address is therefore checked before it is fetched: one request, and
    // the message about a malformed address.
    write_shop_page(catalogue, "evil.htm", 1, async_page("/shop/x.htm?a=1\r\nX-Evil: 1"));
    EXPECT_EQ(run(shop("evil.htm?x=1")), harvest_outcome::failed);
    EXPECT_EQ(g_fetches.size(), 1u);
    EXPECT_EQ(view.box.back(), gbk("网址不符合规范"));
}

// The harvest's clock: a millisecond more at every reading, and whatever a fetch adds.
long long g_now_ms = 0;
// Milliseconds that each slow_fetch adds to the clock. SetUp leaves this and g_now_ms alone, so a
// test that uses the clock sets both first.
long long g_fetch_ms = 0;
// Returns the value and then moves on, so the first reading after a reset to 0 is 0, and a harvest
// that keeps reading the clock is bound to reach its deadline.
long long fake_clock() {
    return g_now_ms++;
}
http_result* slow_fetch(const char* address, const char* cookie) {
    g_now_ms += g_fetch_ms;
    return recording_fetch(address, cookie);
}

TEST_F(direct_fixture, rules_that_take_too_long_on_a_page_end_the_harvest) {
    // A backreference compares a whole group in one step: minutes on this page without a clock.
    rules.text[RULE_ITEM_ID_PATTERN] = "(a+)\\1+b(\\d+)";
    rules.present[RULE_LIST_START] = false;  // the whole page is the list
    // The 8192 letters go ahead of the list start, where they would be cut off with that rule in
    // force; dropping the rule above puts them in front of the id pattern.
    write_shop_page(catalogue, "slow.htm", 1, market_page({"11"}, 1, 2, std::string(8192, 'a')));
    write_shop_page(catalogue, "slow.htm", 2, market_page({"12"}, 2, 2));
    g_now_ms = 0;
    g_fetch_ms = 0;
    harvest_hooks hooks{slow_fetch, recording_pause, fake_clock};
    EXPECT_EQ(harvest_direct(shop("slow.htm?x=1"), rules, &harvest, &view, hooks),
              harvest_outcome::failed);
    EXPECT_EQ(view.box, gbk_lines({"批量获取宝贝地址...", "共 2 页。\r\n正在读取第 1 页...",
                                   "错误:", "第 1 页的采集规则运行超过 2 秒，已停止。"}));
    EXPECT_EQ(g_fetches.size(), 1u);
    EXPECT_EQ(view.results_shown, 0);
    EXPECT_EQ(HARVEST_PAGE_SCAN_MS, 2000);
}

TEST_F(direct_fixture, the_whole_harvest_has_a_deadline) {
    for (int n = 1; n <= 5; n++)
        write_shop_page(catalogue, "long.htm", n, market_page({std::to_string(n)}, n, 5));
    g_now_ms = 0;
    g_fetch_ms = 11 * 60 * 1000;  // each page takes 11 minutes to arrive
    harvest_hooks hooks{slow_fetch, recording_pause, fake_clock};
    // The clock stands at about 11, 22 and 33 minutes after the fetches. The first two are within
    // 30 minutes and give ids 1 and 2; the third is past it.
    EXPECT_EQ(harvest_direct(shop("long.htm?x=1"), rules, &harvest, &view, hooks),
              harvest_outcome::failed);
    EXPECT_EQ(g_fetches.size(), 3u);  // the third arrives after the deadline and is not read
    // size() is unsigned, so size() - 2 would wrap round on a shorter box; the assertion ends the
    // test before that.
    ASSERT_GE(view.box.size(), 2u);
    EXPECT_EQ(view.box[view.box.size() - 2], gbk("错误:"));
    EXPECT_EQ(view.box.back(), gbk("采集宝贝分类用时超过 30 分钟，已停止。"));
    EXPECT_EQ(ids_of(harvest), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(view.results_shown, 0);

    // A deadline of the caller's: checked before each fetch too.
    g_fetches.clear();
    g_now_ms = 0;
    // Five minutes instead of the default 30: the first page arrives at minute 11, already late,
    // and no second request follows. The message names the limit in force.
    hooks.deadline_ms = 5 * 60 * 1000;
    EXPECT_EQ(harvest_direct(shop("long.htm?x=1"), rules, &harvest, &view, hooks),
              harvest_outcome::failed);
    EXPECT_EQ(g_fetches.size(), 1u);
    EXPECT_EQ(view.box.back(), gbk("采集宝贝分类用时超过 5 分钟，已停止。"));
    EXPECT_EQ(HARVEST_DEADLINE_MS, 30LL * 60 * 1000);
}

TEST_F(direct_fixture, the_rules_are_requested_until_received_once) {
    // Received rules are kept for the whole process, so rules from an earlier test would answer
    // the call below without a request.
    harvest_rules_forget();
    app_settings values = settings_defaults();
    values.harvest_rules_address = vendor.base + "/missing-rules?v=%0.1f&code=%s&account=%s";
    settings_set(values);
    std::string message;
    EXPECT_EQ(harvest_rules_fetch(recording_fetch, &message), -1);
    EXPECT_NE(message.find("404"), std::string::npos) << utf8(message);
    EXPECT_EQ(harvest_rules_current(), nullptr);

    // The text is UTF-8 here and the rule is compared in GBK below, so the reply is converted on
    // its way in. Three fields of the 22 are enough for it to be accepted.
    catalogue.write("rules.txt", "a=1~b=2~页(\\d+)/(\\d+)");
    values.harvest_rules_address = vendor.base + "/rules?v=%0.1f&code=%s&account=%s";
    // A character outside ASCII and a blank show the escaping: the UTF-8 bytes of the character
    // become %E5%BA%97 and the blank becomes +.
    values.service_account = "店 a";
    settings_set(values);
    EXPECT_EQ(harvest_rules_fetch(recording_fetch, &message), 1);
    ASSERT_NE(harvest_rules_current(), nullptr);
    EXPECT_STREQ(rule_text(*harvest_rules_current(), 3), gbk("页(\\d+)/(\\d+)").c_str());
    EXPECT_EQ(g_fetches.back().address, vendor.base + "/rules?v=3.2&code=&account=%E5%BA%97+a");
    EXPECT_EQ(g_fetches.back().cookie, "<none>");

    size_t requests = g_fetches.size();
    EXPECT_EQ(harvest_rules_fetch(recording_fetch, &message), 1);
    EXPECT_EQ(g_fetches.size(), requests);  // kept for the process
    // Rules and settings are shared by the process, and the address points at a service that ends
    // with this test, so both are reset for the tests that follow.
    harvest_rules_forget();
    settings_set(settings_defaults());
}

// A rule whose pattern does not compile would find nothing on every page: it is named, with
// the library's message, and the rules are not kept.
TEST_F(direct_fixture, a_rule_whose_pattern_does_not_compile_is_named) {
    harvest_rules_forget();
    app_settings values = settings_defaults();
    values.harvest_rules_address = vendor.base + "/rules?v=%0.1f&code=%s&account=%s";
    settings_set(values);
    const struct {
        const char* rules;
        const char* message;  // UTF-8
    } cases[] = {
        {"~~(\\d+)/(\\d+)~~~~~~ok(\\d+~",
         "无法读取采集规则：第 9 项 (item_id_pattern) 不是可用的正则表达式："
         "missing closing parenthesis at offset 6"},
        {"~~~~~~~~~~~~~~~~~~~~~/(shop/[\\w.-]+|category-\\d+|search\\.htm~",
         "无法读取采集规则：第 22 项 (category_pattern) 不是可用的正则表达式："
         "missing closing parenthesis at offset 39"},
        {"~~~~~~~~~~~~~~~~a*?+~",
         "无法读取采集规则：第 17 项 (async_pattern) 不是可用的正则表达式："
         "quantifier does not follow a repeatable item at offset 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        catalogue.write("rules.txt", c.rules);
        std::string message;
        EXPECT_EQ(harvest_rules_fetch(recording_fetch, &message), -1);
        EXPECT_EQ(message, gbk(c.message)) << utf8(message);
        EXPECT_EQ(harvest_rules_current(), nullptr);
    }
    settings_set(settings_defaults());
}

// Without a vendor service the rules come from a file: an absolute path, or one in the
// program's folder, read with the bounds of any outside file.
TEST_F(direct_fixture, the_rules_may_come_from_a_file) {
    harvest_rules_forget();
    temp_dir folder;
    const std::string old_app_dir = app_dir();
    set_app_dir(folder.path.c_str());
    const std::string text = "a=1~b=2~页(\\d+)/(\\d+)";
    app_settings values = settings_defaults();
    for (const std::string& setting : {folder.write("mine.txt", text), std::string("beside.txt")}) {
        SCOPED_TRACE(setting);
        folder.write("beside.txt", text);
        values.harvest_rules_address = setting;
        settings_set(values);
        std::string message;
        ASSERT_EQ(harvest_rules_fetch(recording_fetch, &message), 1) << utf8(message);
        ASSERT_NE(harvest_rules_current(), nullptr);
        EXPECT_STREQ(rule_text(*harvest_rules_current(), 3), gbk("页(\\d+)/(\\d+)").c_str());
        EXPECT_TRUE(g_fetches.empty());  // nothing was asked of any service
        harvest_rules_forget();
    }

    // A file that is missing, not a regular file or larger than a reply may be is refused by
    // its path, and never waited on.
    const std::string big = folder.file("big.txt");
    ASSERT_EQ(truncate(folder.write("big.txt", "").c_str(), HTTP_MAX_BODY + 1), 0);
    const std::string fifo = folder.file("fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string setting;
        std::string message;
    } refusals[] = {
        {"missing.txt", folder.file("missing.txt") + ": no such file"},
        {folder.path, folder.path + ": not a regular file, not read"},
        {fifo, fifo + ": not a regular file, not read"},
        {big, big + ": larger than 10485760 bytes, not read"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.setting);
        values.harvest_rules_address = r.setting;
        settings_set(values);
        std::string message;
        EXPECT_EQ(harvest_rules_fetch(recording_fetch, &message), -1);
        EXPECT_EQ(message, gbk("无法读取采集规则：") + r.message);
        EXPECT_EQ(harvest_rules_current(), nullptr);
    }
    set_app_dir(old_app_dir.c_str());
    settings_set(settings_defaults());
}

// The demo catalogue's rules and shop pages agree: every demo category gives its items.
TEST(demo_shop, every_demo_category_gives_its_items) {
    socket_pool_init();
    vendor_service vendor;
    ASSERT_EQ(vendor.start(demo_catalogue()), 1);
    harvest_rules_forget();
    app_settings values = settings_defaults();
    values.harvest_rules_address = vendor.base + "/rules?v=%0.1f&code=%s&account=%s";
    settings_set(values);
    std::string message;
    ASSERT_EQ(harvest_rules_fetch(harvest_fetch, &message), 1) << utf8(message);
    const harvest_rules& rules = *harvest_rules_current();
    EXPECT_TRUE(login_option_available(rules));

    // Both ends count: ids(101, 116) gives 16 ids, 608112340101 to 608112340116, in the order the
    // harvest must find them.
    auto ids = [](int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; i++) out.push_back(std::to_string(608112340000LL + i));
        return out;
    };
    struct demo_case {
        std::string address;
        harvest_outcome outcome;
        std::vector<std::string> ids;
        bool is_mall;
    };
    const demo_case cases[] = {
        {"/shop/category-101.htm?spm=demo", harvest_outcome::shown, ids(101, 116), false},
        {"/shop/category-201.htm?shop=demo.tmall.com", harvest_outcome::shown, ids(117, 122), true},
        {"/shop/category-301.htm?spm=demo", harvest_outcome::shown, ids(123, 126), false},
        {"/shop/category-401.htm?spm=demo", harvest_outcome::no_items, {}, false},
    };
    for (const demo_case& c : cases) {
        SCOPED_TRACE(c.address);
        // New for each case, so ids and view counters of one category cannot show up in the next.
        category_harvest harvest;
        recording_view view;
        harvest_hooks hooks{harvest_fetch, recording_pause};
        EXPECT_EQ(harvest_direct(vendor.base + c.address, rules, &harvest, &view, hooks),
                  c.outcome);
        EXPECT_EQ(ids_of(harvest), c.ids);
        EXPECT_EQ(harvest.is_mall, c.is_mall);
    }
    harvest_rules_forget();
    settings_set(settings_defaults());
}

}  // namespace
