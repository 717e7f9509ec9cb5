// The browser path's logic, driven by a scripted browser: each case is a table of notifications
// (and of the pages the browser shows meanwhile) with the browser calls and result-box lines it
// must give. The real browser window runs the same logic in test_ui_browser_harvest.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "harvest/category_address.h"
#include "harvest/harvest_browser.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "support/recording_ports.h"
#include "support/recording_view.h"
#include "support/shop_catalogue.h"

namespace {

const std::string REDIRECT = "http://vendor.test/r.asp";
const std::string CATEGORY = "http://shop.test/shop/cat-1.htm?spm=1";
const std::string PAGE_2 = "http://shop.test/shop/cat-1.htm?spm=1&pageNo=2&";
const std::string LOGIN = "http://login.test/member/login.jhtml?redirect=x";

// The harvest's clock (ms), moved by the tests.
long long fake_ms = 0;
long long fake_now_ms() {
    return fake_ms;
}

// What the list element of a category page holds: the items, then (when `complete`) the
// pagination with "n/count" (count < 0: none), which ends the list.
std::string list_html(const std::vector<std::string>& ids, int n, int count, bool complete = true) {
    std::string html = "<div class=\"J_TItems\">";
    for (const std::string& id : ids) html += "<div class=\"item\" data-id=\"" + id + "\"></div>";
    html += "</div>";
    if (!complete) return html;
    html += "<div class=\"pagination\">";
    if (count >= 0)
        html += "<span class=\"page-info\">" + std::to_string(n) + "/" + std::to_string(count) +
                "</span>";
    return html + "</div>";
}

// A document the scripted browser can show: its elements by id (an absent id cannot be read)
// and its body.
struct fake_page {
    std::map<std::string, std::string> elements;
    std::string body;
    bool body_fails = false;
};

fake_page category_page(const std::string& list) {
    return fake_page{{{"J_ShopSearchResult", list}, {"J_AsyncHolder", ""}}, "", false};
}

// One notification; a document_complete makes the browser show `address`. `list` (when set)
// first replaces the list element of the page shown, as the page's scripts would.
struct move {
    browser_event event;
    std::string address;
    std::optional<std::string> list = {};
};
move complete(const std::string& address) {
    return {browser_event::document_complete, address};
}
move changed(std::optional<std::string> list = {}) {
    return {browser_event::status_text_changed, "", list};
}

struct scripted_browser : browser_port {
    bool exists = true;
    bool visible = false;
    std::string shown;  // the document's address
    std::map<std::string, fake_page> pages;
    std::vector<std::string> log;   // every call that acts on the browser, in order
    std::vector<move> while_shown;  // what happens while the window is shown the first time
    std::function<void(const move&)> deliver;

    bool window_exists() override { return exists; }
    bool window_visible() override { return visible; }
    void navigate(const std::string& address, bool through_redirect) override {
        log.push_back((through_redirect ? "redirect " : "direct ") + address);
    }
    void show_and_wait() override {
        log.push_back("show");
        visible = true;
        std::vector<move> moves = std::move(while_shown);
        while_shown.clear();
        for (const move& m : moves) deliver(m);
        visible = false;
        log.push_back("closed");
    }
    void close_request() override {
        log.push_back("close");
        visible = false;
    }
    int document_address(std::string* address) override {
        *address = shown;
        return 0;
    }
    int element_inner_html(const char* id, std::string* html) override {
        if (!id || !*id) return -1;
        auto page = pages.find(shown);
        if (page == pages.end()) return -1;
        auto element = page->second.elements.find(id);
        if (element == page->second.elements.end()) return -1;
        *html = element->second;
        return 0;
    }
    int body_inner_html(std::string* html) override {
        auto page = pages.find(shown);
        if (page == pages.end() || page->second.body_fails) return -1;
        *html = page->second.body;
        return 0;
    }
};

struct browser_case {
    const char* name;
    std::map<std::string, fake_page> pages;
    std::vector<move> moves;
    std::vector<std::string> log;    // browser calls after the start's navigation
    std::vector<const char*> lines;  // the result box after "批量获取宝贝地址..." (UTF-8)
    std::vector<std::string> ids;    // harvested
    bool active;                     // the harvest still waits for notifications
    int restored;                    // times the controls were given back
    std::vector<move> while_shown = {};  // notifications while the window is shown
    std::string start = CATEGORY;        // the typed address
    bool window_exists = true;
};

// Keeps the result out of the box unless asked, so that the box holds the progress lines only.
struct counting_view : recording_view {
    int restored = 0;
    bool result_in_box = false;
    void restore_harvest_controls() override { restored++; }
    void show_result(const category_harvest& harvest) override {
        if (result_in_box) {
            recording_view::show_result(harvest);
        } else {
            results_shown++;
        }
    }
};

struct browser_fixture : ::testing::Test {
    harvest_rules rules;
    category_harvest harvest;
    counting_view view;
    scripted_browser browser;

    void SetUp() override {
        app_settings values = settings_defaults();
        values.REDIRECT_PAGE = REDIRECT;
        settings_set(values);
        parse_harvest_rules(gbk(test_rules_text().c_str()).c_str(), &rules);
        browser.deliver = [this](const move& m) { play(m); };
    }
    void TearDown() override { settings_set(settings_defaults()); }

    browser_harvest run() {
        browser_harvest r{&rules, &harvest, &view, &browser};
        r.now_ms = fake_now_ms;
        return r;
    }
    void play(const move& m) {
        if (m.event == browser_event::document_complete) browser.shown = m.address;
        if (m.list) browser.pages[browser.shown].elements["J_ShopSearchResult"] = *m.list;
        harvest_browser_step(m.event, m.address, run());
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (int i = 0; i < harvested_ids_count(harvest.ids); i++)
            out.emplace_back(harvested_id_at(harvest.ids, i));
        return out;
    }
    // Starts a harvest as the harvest button does and plays the case.
    void play_case(const browser_case& c) {
        browser.pages = c.pages;
        browser.while_shown = c.while_shown;
        browser.exists = c.window_exists;
        harvest.browser.async_mode = false;
        harvest_browser_start(c.start, run());
        ASSERT_FALSE(browser.log.empty());
        browser.log.erase(browser.log.begin());  // the start's navigation, checked on its own
        for (const move& m : c.moves) play(m);
    }
};

const std::string LIST_1 = list_html({"31", "32"}, 1, 2);
const std::string LIST_2 = list_html({"33", "31"}, 2, 2);

TEST_F(browser_fixture, the_start_goes_through_the_redirect_page_and_pages_are_taken_in_turn) {
    harvest_browser_start("http://shop.test/shop/cat-1.htm?a=1&pageNo=5#list", run());
    EXPECT_EQ(browser.log,
              std::vector<std::string>{"redirect http://shop.test/shop/cat-1.htm?a=1&rnd=5&list"});
    EXPECT_EQ(harvest.browser.paging_base, "http://shop.test/shop/cat-1.htm?a=1&rnd=5&list");
    EXPECT_EQ(harvest.browser.match_base, "http://shop.test/shop/cat-1.htm");
    EXPECT_TRUE(harvest.browser.active());
    EXPECT_EQ(view.box, std::vector<std::string>{gbk("批量获取宝贝地址...")});
    EXPECT_FALSE(view.add_enabled);
}

TEST_F(browser_fixture, notifications_as_tables) {
    const std::string done = "direct about:blank";
    const std::string next = "redirect " + PAGE_2;
    const std::string async_list = "http://shop.test/shop/list.htm?mid=1";
    const std::string incomplete = list_html({"31"}, 1, 1, false);
    const browser_case cases[] = {
        {"two pages, a second notice of page 1 and about:blank ignored",
         {{CATEGORY, category_page(LIST_1)}, {PAGE_2, category_page(LIST_2)}},
         {complete(CATEGORY), complete(CATEGORY), changed(), complete("ABOUT:Blank"),
          complete(PAGE_2)},
         {next, done},
         {"共 2 页。\r\n正在读取第 1 页...", "正在读取第 2 页..."},
         {"31", "32", "33"},
         false,
         1},
        {"a status change before the first document and the redirect page itself are ignored",
         {{CATEGORY, category_page(LIST_1)}},
         {changed(), complete(REDIRECT + "?url=http%3A%2F%2Fshop.test%2Fother.htm")},
         {},
         {},
         {},
         true,
         0},
        {"a list written by script is taken at the change that completes it",
         {{CATEGORY, category_page(incomplete)}},
         {complete(CATEGORY), changed(), changed(list_html({"31"}, 1, 1))},
         {done},
         {"共 1 页。\r\n正在读取第 1 页..."},
         {"31"},
         false,
         1},
        {"without a page count the first page ends the harvest",
         {{CATEGORY, category_page(list_html({"31"}, 1, -1))}},
         {complete(CATEGORY)},
         {done},
         {"共 -1 页。\r\n正在读取第 1 页..."},
         {"31"},
         false,
         1},
        {"the no-items marker ends the harvest even beside items",
         {{CATEGORY, category_page(list_html({"31"}, 1, 1) + "<p class=\"no-result\">无</p>")}},
         {complete(CATEGORY)},
         {done},
         {"没有找到任何宝贝，如有疑问请联系我们的客服。"},
         {},
         false,
         1},
        {"an unreadable list element ends the harvest, shows the window, then blanks it",
         {{CATEGORY, fake_page{}}},
         {complete(CATEGORY)},
         {"show", "closed", done},
         {"错误: html_get_element_contents() return -1"},
         {},
         false,
         0},
        {"an unreadable element of the asynchronous address is reported and the harvest waits",
         {{CATEGORY, fake_page{{{"J_ShopSearchResult", incomplete}}, "", false}}},
         {complete(CATEGORY)},
         {},
         {"错误: html_get_element_contents(异步请求地址) return -1"},
         {},
         true,
         0},
        {"a login page while the window is hidden: shown; the user closes it there: cancelled",
         {{CATEGORY, category_page(LIST_1)}},
         {complete(LOGIN)},
         {"show", "closed"},
         {"\r\n取消了操作!"},
         {},
         false,
         1},
        {"a login page that leads back to the category while shown: the harvest goes on",
         {{CATEGORY, category_page(LIST_1)}, {PAGE_2, category_page(LIST_2)}},
         {complete(LOGIN), complete(PAGE_2)},
         {"show", "close", next, "closed", done},
         {"共 2 页。\r\n正在读取第 1 页...", "正在读取第 2 页..."},
         {"31", "32", "33"},
         false,
         1,
         {complete(CATEGORY)}},
        {"another page while the window is shown or missing: nothing happens",
         {},
         {complete(LOGIN)},
         {},
         {},
         {},
         true,
         0,
         {},
         CATEGORY,
         false},
        {"a page count beyond the limit ends the harvest",
         {{CATEGORY, category_page(list_html({"31"}, 1, 1001))}},
         {complete(CATEGORY)},
         {done},
         {"错误:", "分类共 1001 页，超过了 1000 页的上限。"},
         {},
         false,
         1},
    };
    for (const browser_case& c : cases) {
        SCOPED_TRACE(c.name);
        browser = scripted_browser{};
        browser.deliver = [this](const move& m) { play(m); };
        view = counting_view{};
        play_case(c);
        EXPECT_EQ(browser.log, c.log);
        std::vector<std::string> lines{gbk("批量获取宝贝地址...")};
        for (const char* line : c.lines) lines.push_back(gbk(line));
        EXPECT_EQ(view.appended, lines);
        EXPECT_EQ(ids(), c.ids);
        EXPECT_EQ(harvest.browser.active(), c.active);
        EXPECT_EQ(view.restored, c.restored);
        EXPECT_EQ(view.results_shown, c.ids.empty() ? 0 : 1);
    }
}

TEST_F(browser_fixture, an_asynchronous_list_address_restarts_the_harvest_and_reads_the_body) {
    const std::string list_1 = "http://shop.test/shop/list.htm?mid=1";
    const std::string list_2 = list_1 + "&pageNo=2&";
    browser.pages[CATEGORY] =
        fake_page{{{"J_ShopSearchResult", "加载中"},
                   {"J_AsyncHolder",
                    "<input id=\"J_AsyncUrl\" type=\"hidden\" value=\"/shop/list.htm?mid=1\">"}},
                  "",
                  false};
    browser.pages[list_1] = fake_page{{}, list_html({"41"}, 1, 2), false};
    browser.pages[list_2] = fake_page{{}, list_html({"42"}, 2, 2), true};
    harvest_browser_start(CATEGORY, run());
    play(complete(CATEGORY));
    EXPECT_TRUE(harvest.browser.async_mode);
    EXPECT_EQ(harvest.browser.match_base, "http://shop.test/shop/list.htm");
    EXPECT_EQ(view.clears, 2);
    play(complete(list_1));
    play(complete(list_2));  // its body cannot be read: reported, the harvest waits
    EXPECT_TRUE(harvest.browser.active());
    play(changed());  // ignored in asynchronous mode
    browser.pages[list_2].body_fails = false;
    play(complete(list_2));
    EXPECT_EQ(browser.log, (std::vector<std::string>{"redirect " + CATEGORY, "redirect " + list_1,
                                                     "redirect " + list_2, "direct about:blank"}));
    EXPECT_EQ(view.appended, (std::vector<std::string>{
                                 gbk("批量获取宝贝地址..."), gbk("批量获取宝贝地址..."),
                                 gbk("共 2 页。\r\n正在读取第 1 页..."), gbk("正在读取第 2 页..."),
                                 gbk("错误: html_get_body_contents() return -1")}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"41", "42"}));
    EXPECT_EQ(view.restored, 1);
}

TEST_F(browser_fixture, a_mall_category_uses_the_mall_rules_and_item_host) {
    const std::string mall = "http://shop.tmall.com/category-7.htm?x=1";
    browser.pages[mall] =
        fake_page{{{"J_ItemList",
                    "<a href=\"//detail.tmall.com/item.htm?id=71\">a</a><div class=\"ui-page\"><b "
                    "class=\"ui-page-s-len\">1/1</b></div>"}},
                  "",
                  false};
    view.result_in_box = true;
    harvest_browser_start(mall, run());
    play(complete(mall));
    EXPECT_TRUE(harvest.is_mall);
    EXPECT_EQ(view.box, std::vector<std::string>{"http://detail.tmall.com/item.htm?id=71"});
    EXPECT_EQ(view.count_label, gbk("共 1 个宝贝"));
    EXPECT_TRUE(view.add_enabled);
}

TEST_F(browser_fixture, addresses_longer_than_their_buffers_are_cut_not_overflowed) {
    // A document address of 5000 bytes is kept as its first 2047; a page that long still
    // belongs to the harvest through its start.
    const std::string long_page = CATEGORY + "&q=" + std::string(5000, 'x');
    browser.pages[long_page] = category_page(list_html({"31"}, 1, 1));
    harvest_browser_start(CATEGORY, run());
    browser.shown = long_page;
    harvest_browser_step(browser_event::document_complete, long_page, run());
    EXPECT_EQ(harvest.browser.last_document_address.size(), BUILT_ADDRESS_MAX);
    EXPECT_EQ(ids(), std::vector<std::string>{"31"});

    // A typed (or asynchronous) address is taken up to CATEGORY_ADDRESS_MAX bytes.
    browser.log.clear();
    harvest_browser_start(CATEGORY + "&q=" + std::string(3000, 'y'), run());
    ASSERT_EQ(browser.log.size(), 1u);
    EXPECT_EQ(harvest.browser.paging_base.size(), CATEGORY_ADDRESS_MAX);
}

// A harvest going nowhere ends with a line: pages that reload themselves or send the browser to
// each other (BROWSER_PAGE_LOADS_MAX loads without a page taken), or a list that keeps changing
// until the deadline. A page taken starts the count of loads again.
TEST_F(browser_fixture, a_harvest_going_nowhere_ends_with_a_line) {
    const std::string other = "http://shop.test/shop/cat-2.htm?spm=1";
    const std::string incomplete = list_html({"31"}, 1, 2, false);
    const std::string loads = "网页加载了 20 次，仍没有读到宝贝列表，已停止: ";
    struct nowhere_case {
        const char* name;
        std::vector<move> moves;  // played after the start, the clock `step_ms` on before each
        long long step_ms;
        size_t played;                   // moves played until the harvest ended
        std::vector<const char*> lines;  // after "批量获取宝贝地址..." and before the error
        std::string stop_line;           // after "错误:" (UTF-8)
    };
    std::vector<move> ping_pong;
    for (int i = 0; i < 11; i++) {
        ping_pong.push_back(complete(CATEGORY));
        ping_pong.push_back(complete(other));
    }
    std::vector<move> changes{complete(CATEGORY)};
    for (int i = 0; i < 40; i++) changes.push_back(changed(incomplete));
    // Page 1 loads 19 times, then is taken; page 2 may load 20 times again.
    std::vector<move> progress(19, complete(CATEGORY));
    progress.push_back(changed(LIST_1));
    for (int i = 0; i < 22; i++) progress.push_back(complete(PAGE_2));
    const nowhere_case cases[] = {
        {"a page that reloads itself",
         std::vector<move>(30, complete(CATEGORY)),
         1000,
         21,
         {},
         loads + CATEGORY},
        {"two category pages sending the browser to each other",
         ping_pong,
         1000,
         21,
         {},
         loads + CATEGORY},
        {"a list that keeps changing",
         changes,
         60 * 1000,
         30,
         {},
         "采集宝贝分类用时超过 30 分钟，已停止。"},
        {"a page taken starts the count again",
         progress,
         1000,
         41,
         {"共 2 页。\r\n正在读取第 1 页...", "正在读取第 2 页..."},
         loads + PAGE_2},
    };
    for (const nowhere_case& c : cases) {
        SCOPED_TRACE(c.name);
        browser = scripted_browser{};
        browser.deliver = [this](const move& m) { play(m); };
        browser.pages[CATEGORY] = category_page(incomplete);
        browser.pages[other] = category_page(incomplete);
        browser.pages[PAGE_2] = category_page(list_html({"33"}, 2, 2, false));
        view = counting_view{};
        fake_ms = 1000;
        harvest.browser.async_mode = false;
        harvest_browser_start(CATEGORY, run());
        size_t played = 0;
        for (const move& m : c.moves) {
            if (!harvest.browser.active()) break;
            fake_ms += c.step_ms;
            play(m);
            played++;
        }
        EXPECT_EQ(played, c.played);
        EXPECT_FALSE(harvest.browser.active());
        EXPECT_EQ(browser.log.back(), "direct about:blank");
        EXPECT_EQ(view.restored, 1);
        std::vector<std::string> lines{gbk("批量获取宝贝地址...")};
        for (const char* line : c.lines) lines.push_back(gbk(line));
        lines.push_back(gbk("错误:"));
        lines.push_back(gbk(c.stop_line.c_str()));
        EXPECT_EQ(view.appended, lines);
    }
}

TEST_F(browser_fixture, the_deadline_counts_from_the_start_and_can_be_set) {
    browser.pages[CATEGORY] = category_page(list_html({"31"}, 1, 1, false));
    fake_ms = 5000;
    browser_harvest soon = run();
    soon.deadline_ms = 1000;
    harvest.browser.async_mode = false;
    harvest_browser_start(CATEGORY, soon);
    fake_ms = 5999;
    browser.shown = CATEGORY;
    harvest_browser_step(browser_event::document_complete, CATEGORY, soon);
    EXPECT_TRUE(harvest.browser.active());
    fake_ms = 6000;
    harvest_browser_step(browser_event::status_text_changed, "", soon);
    EXPECT_FALSE(harvest.browser.active());
    EXPECT_EQ(view.appended.back(), gbk("采集宝贝分类用时超过 1 秒，已停止。"));
    // The stop of a driver that sees no notification: once, and only while a harvest runs.
    harvest_browser_stop(soon, "again");
    EXPECT_NE(view.appended.back(), "again");
}

TEST_F(browser_fixture, nothing_happens_without_an_active_harvest) {
    browser.pages[CATEGORY] = category_page(LIST_1);
    play(complete(CATEGORY));
    play(changed());
    EXPECT_TRUE(browser.log.empty());
    EXPECT_TRUE(view.appended.empty());
}

}  // namespace
