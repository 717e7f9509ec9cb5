// The browser window, its document access and the browser path of the category harvest with real
// pages in Qt WebEngine (offscreen), served by the reference vendor service. One engine, one
// profile and one service serve the whole program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "harvest/harvest_browser.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "support/recording_ports.h"
#include "support/recording_view.h"
#include "support/shop_catalogue.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "support/web_engine_environment.h"
#include "ui/browser_profile.h"
#include "ui/browser_window.h"
#include "ui/document_access.h"
#include "ui/window_browser_port.h"

namespace {

constexpr int GIVE_UP_MS = 20000;

QApplication* qt_app() {
    return web_engine_app("test_ui_browser_harvest");
}

// The engine's threads end before the program does.
const auto* const engine_teardown = ::testing::AddGlobalTestEnvironment(new web_engine_environment);

// A category page for logged-in visitors only: others go to the login page, which leads back.
std::string members_page(const std::vector<std::string>& ids) {
    return market_page(ids, 1, 1,
                       "<script>if (document.cookie.indexOf('member=1') < 0) location.replace("
                       "'/login.html?back=' + encodeURIComponent(location.pathname + "
                       "location.search));</script>");
}

const char* const LOGIN_PAGE =
    "<html><head><meta charset=\"utf-8\"></head><body><form id=\"f\"><button id=\"go\">登录"
    "</button></form><script>document.getElementById('f').addEventListener('submit', function "
    "(e) { e.preventDefault(); document.cookie = 'member=1; path=/'; var back = new "
    "URLSearchParams(location.search).get('back'); if (back) location.replace(back); });"
    "</script></body></html>";

// Items and the no-items marker in one list.
// Clicks the login button once the page is parsed (its handler set); false before that.
const char* const CLICK_WHEN_READY =
    "(function () { var b = document.getElementById('go'); if (document.readyState === "
    "'loading' || !b) return false; b.click(); return true; })()";

const char* const EMPTY_PAGE =
    "<html><body><div id=\"J_ShopSearchResult\"><div class=\"J_TItems\"><div class=\"item\" "
    "data-id=\"41\"></div></div><p class=\"no-result\">没有找到宝贝</p><div "
    "class=\"pagination\"><span class=\"page-info\">1/1</span></div></div></body></html>";

const char* const DOCUMENT_PAGE =
    "<html><head><meta charset=\"utf-8\"></head><body><div id=\"twice\">第一个 😀 ok</div>"
    "<div id=\"twice\">second</div><p id=\"empty\"></p>"
    "<div id=\"a-very-long-element-id-of-sixty-four-bytes-in-all-0123456789abcd\">long</div>"
    "</body></html>";

// A link that opens a new window, over the whole page.
const char* const NEW_WINDOW_PAGE =
    "<html><body style=\"margin:0\"><a id=\"out\" href=\"http://127.0.0.1:9/elsewhere.html\" "
    "target=\"_blank\" style=\"display:block;width:100vw;height:100vh\">open</a><script>"
    "window.open('http://127.0.0.1:9/popup.html');</script></body></html>";

// The service and its catalogue, once for the program.
struct shop {
    temp_dir catalogue;
    vendor_service vendor;

    shop() {
        write_shop_basics(catalogue);
        write_shop_page(catalogue, "script-2.htm", 1, scripted_list_page({"11", "12"}, 1, 2));
        write_shop_page(catalogue, "script-2.htm", 2, scripted_list_page({"13", "11"}, 2, 2));
        write_shop_page(catalogue, "plain-2.htm", 1, market_page({"21", "22"}, 1, 2));
        write_shop_page(catalogue, "plain-2.htm", 2, market_page({"23"}, 2, 2));
        write_shop_page(catalogue, "members.htm", 1, members_page({"31", "32"}));
        write_shop_page(catalogue, "empty.htm", 1, EMPTY_PAGE);
        write_shop_page(catalogue, "async.htm", 1, async_page("/shop/async-list.htm?mid=5"));
        write_shop_page(catalogue, "async-list.htm", 1, market_page({"51"}, 1, 2));
        write_shop_page(catalogue, "async-list.htm", 2, market_page({"52"}, 2, 2));
        std::filesystem::create_directories(catalogue.file("www"));
        catalogue.write("www/login.html", LOGIN_PAGE);
        catalogue.write("www/document.html", DOCUMENT_PAGE);
        catalogue.write("www/new-window.html", NEW_WINDOW_PAGE);
        vendor.start(catalogue.path);
    }
};

shop& the_shop() {
    static shop* s = new shop();
    return *s;
}

struct browser_fixture : ::testing::Test {
    harvest_rules rules;
    category_harvest harvest;
    recording_view view;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<window_browser_port> port;
    recording_ports front;
    std::vector<std::string> events;  // "complete ADDRESS" or "changed", as the harvest got them
    std::function<void(browser_event, const std::string&)> after_step;
    int shows = 0;
    bool ready = false;  // the new window's first page has completed
    QEventLoop* running = nullptr;

    void SetUp() override {
        qt_app();
        ASSERT_FALSE(the_shop().vendor.base.empty());
        app_settings values = settings_defaults();
        values.REDIRECT_PAGE = base() + "/r.asp";
        values.SECURITY_PAGE_PREFIX = base() + "/sec/";
        settings_set(values);
        set_browser_shell(&front);
        parse_harvest_rules(gbk(test_rules_text().c_str()).c_str(), &rules);
        browser_profile()->cookieStore()->deleteAllCookies();
        owner = std::make_unique<QWidget>();
        ready = false;
        port = std::make_unique<window_browser_port>(owner.get());
        create_browser_window(owner.get());
        set_browser_listener([this](browser_event event, const std::string& address) {
            if (!ready) {  // the window's first page, about:blank
                ready = true;
                return;
            }
            events.push_back(event == browser_event::document_complete ? "complete " + address
                                                                       : "changed");
            harvest_browser_step(event, address, run());
            if (after_step) after_step(event, address);
            if (!harvest.browser.active() && running) running->quit();
        });
        wait_until([this] { return ready; }, "the browser window's first page");
    }
    void TearDown() override {
        set_browser_listener({});
        set_browser_show_handler({});
        destroy_browser_window();
        owner.reset();
        set_browser_shell(nullptr);
        settings_set(settings_defaults());
    }

    const std::string& base() { return the_shop().vendor.base; }
    std::string shop_page(const std::string& rest) { return base() + "/shop/" + rest; }
    browser_harvest run() { return browser_harvest{&rules, &harvest, &view, port.get()}; }

    // Runs the event loop until `done` holds (checked after every notification and every few
    // milliseconds), failing the test, naming `what`, after GIVE_UP_MS (closing a browser window
    // left waiting).
    void wait_until(const std::function<bool()>& done, const char* what) {
        QEventLoop loop;
        running = &loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done()) loop.quit();
        });
        poll.start(5);
        bool gave_up = false;
        QTimer::singleShot(GIVE_UP_MS, &loop, [&] {
            gave_up = true;
            browser_close_request();  // a window waiting for the user would hold the loop
            loop.quit();
        });
        if (!done()) loop.exec();
        running = nullptr;
        EXPECT_FALSE(gave_up) << "gave up waiting for " << what << " after " << GIVE_UP_MS << " ms";
    }
    // Starts a harvest as the dialog does and waits until it has ended.
    void harvest_in_browser(const std::string& address) {
        harvest.browser.async_mode = false;
        harvest_browser_start(address, run());
        wait_until([this] { return !harvest.browser.active(); }, "the harvest to end");
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (int i = 0; i < harvested_ids_count(harvest.ids); i++)
            out.emplace_back(harvested_id_at(harvest.ids, i));
        return out;
    }
    std::vector<std::string> lines(const std::vector<const char*>& utf8_lines) {
        std::vector<std::string> out;
        for (const char* line : utf8_lines) out.push_back(gbk(line));
        return out;
    }
    // Runs a script in the page as its own scripts would.
    void page_script(const char* source) {
        browser_page()->runJavaScript(QString::fromUtf8(source));
    }
};

TEST_F(browser_fixture, a_two_page_category_written_by_script_is_read_when_its_list_ends) {
    harvest_in_browser(shop_page("script-2.htm?spm=1"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"11", "12", "13"}));
    EXPECT_EQ(view.appended, lines({"批量获取宝贝地址...", "共 2 页。\r\n正在读取第 1 页...",
                                    "正在读取第 2 页...", "http://item.taobao.com/item.htm?id=11",
                                    "http://item.taobao.com/item.htm?id=12",
                                    "http://item.taobao.com/item.htm?id=13"}));
    EXPECT_EQ(view.count_label, gbk("共 3 个宝贝"));
    // Each page completed before its list was there, and was taken at a change after that;
    // the redirect page never completed as a document of its own.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[0], "complete " + shop_page("script-2.htm?spm=1"));
    EXPECT_EQ(events[1], "changed");
    for (const std::string& event : events) EXPECT_EQ(event.find("/r.asp"), std::string::npos);
    EXPECT_FALSE(browser_window_visible());
    wait_until([] { return browser_page()->url() == QUrl(QStringLiteral("about:blank")); },
               "the browser to go back to about:blank");
}

TEST_F(browser_fixture, closing_the_window_on_the_login_page_cancels_the_harvest) {
    QTimer act;
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (!browser_window_visible() || browser_page()->url().path() != "/login.html") return;
        act.stop();
        QWidget* window = owner->findChild<QWidget*>(QStringLiteral("Web_Browser_"));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle().toStdString().substr(0, 9), "提示：");
        window->close();  // the close box
    });
    act.start(5);
    harvest_in_browser(shop_page("members.htm?x=3"));
    EXPECT_FALSE(browser_window_visible());
    EXPECT_EQ(view.appended.back(), gbk("\r\n取消了操作!"));
    EXPECT_TRUE(ids().empty());
}

TEST_F(browser_fixture, a_login_page_in_between_shows_the_window_and_the_harvest_goes_on) {
    // The window comes up on the login page; the user logs in there, the page leads back to
    // the category, which closes the window and is taken.
    QTimer act;
    bool clicking = false;
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (!browser_window_visible() || browser_page()->url().path() != "/login.html") return;
        // The address changes before the page is parsed: click once the button's handler is set.
        if (clicking) return;
        clicking = true;
        browser_page()->runJavaScript(QString::fromUtf8(CLICK_WHEN_READY),
                                      [&](const QVariant& done) {
                                          clicking = false;
                                          if (!done.toBool() || !act.isActive()) return;
                                          act.stop();
                                          shows++;
                                      });
    });
    act.start(5);
    harvest_in_browser(shop_page("members.htm?x=1"));
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(browser_window_visible());
    EXPECT_EQ(ids(), (std::vector<std::string>{"31", "32"}));
    EXPECT_EQ(view.count_label, gbk("共 2 个宝贝"));

    // Logged in, the next harvest of the page needs no window.
    shows = 0;
    harvest_in_browser(shop_page("members.htm?x=2"));
    EXPECT_EQ(ids(), (std::vector<std::string>{"31", "32"}));
}

TEST_F(browser_fixture, the_no_items_marker_ends_the_harvest) {
    harvest_in_browser(shop_page("empty.htm?x=1"));
    EXPECT_EQ(view.appended,
              lines({"批量获取宝贝地址...", "没有找到任何宝贝，如有疑问请联系我们的客服。"}));
    EXPECT_EQ(view.results_shown, 0);
}

TEST_F(browser_fixture, an_asynchronous_list_address_is_followed_and_its_body_read) {
    harvest_in_browser(shop_page("async.htm?x=1"));
    EXPECT_TRUE(harvest.browser.async_mode);
    EXPECT_EQ(ids(), (std::vector<std::string>{"51", "52"}));
    EXPECT_EQ(harvest.browser.match_base, shop_page("async-list.htm"));
}

TEST_F(browser_fixture, a_page_taken_already_and_about_blank_are_ignored) {
    // After page 1, the browser is sent to about:blank (which stops page 2), to page 1 again,
    // and only then to page 2.
    const std::string page_1 = shop_page("plain-2.htm?spm=1");
    after_step = [&](browser_event event, const std::string& address) {
        if (event != browser_event::document_complete || !harvest.browser.active()) return;
        if (address == page_1 && events.size() == 1) browser_navigate("about:blank", false);
        if (address == "about:blank") browser_navigate(page_1, false);
        if (address == page_1 && events.size() > 1) browser_navigate(page_1 + "&pageNo=2&", true);
    };
    harvest_in_browser(page_1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"21", "22", "23"}));
    EXPECT_EQ(view.appended, lines({"批量获取宝贝地址...", "共 2 页。\r\n正在读取第 1 页...",
                                    "正在读取第 2 页...", "http://item.taobao.com/item.htm?id=21",
                                    "http://item.taobao.com/item.htm?id=22",
                                    "http://item.taobao.com/item.htm?id=23"}));
    EXPECT_NE(std::find(events.begin(), events.end(), "complete about:blank"), events.end());
}

TEST_F(browser_fixture, a_load_error_brings_the_hidden_window_up) {
    std::vector<std::string> shown;
    set_browser_show_handler([&](const std::string& address) { shown.push_back(address); });
    browser_navigate(base() + "/missing.html", false);
    wait_until([&] { return !shown.empty(); }, "the window to come up on the failed page");
    EXPECT_EQ(shown, std::vector<std::string>{base() + "/missing.html"});
}

TEST_F(browser_fixture, a_new_window_the_user_asks_for_opens_in_the_web_browser) {
    // The page's own window.open is not followed; the user's click on a link is.
    QWidget* window = owner->findChild<QWidget*>(QStringLiteral("Web_Browser_"));
    ASSERT_NE(window, nullptr);
    window->show();
    browser_navigate(base() + "/new-window.html", false);
    wait_until([&] { return events.size() == 1; }, "the page with the links to complete");
    QWidget* view = window->findChild<QWidget*>(QStringLiteral("36300"));
    ASSERT_NE(view, nullptr);
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    // A loaded page may not have its first frame yet on a busy machine, and a click before it hits
    // nothing: click again now and then until the engine takes one.
    int polls = 0;
    wait_until(
        [&] {
            if (!front.opened_pages.empty()) return true;
            if (polls++ % 40 == 0)
                QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
            return false;
        },
        "a click on the link to open the web browser");
    ASSERT_FALSE(front.opened_pages.empty());
    for (const std::string& page : front.opened_pages)
        EXPECT_EQ(page, "http://127.0.0.1:9/elsewhere.html");  // never the script's own popup
    window->hide();
}

// Reads through the real page, its diagnostics written to a file.
struct document_fixture : browser_fixture {
    FILE* diagnostics = nullptr;
    void SetUp() override {
        browser_fixture::SetUp();
        diagnostics = tmpfile();
        set_document_diagnostics(diagnostics);
        browser_navigate(base() + "/document.html", false);
        wait_until([&] { return !events.empty(); }, "the document page to complete");
        ASSERT_EQ(events, std::vector<std::string>{"complete " + base() + "/document.html"});
    }
    void TearDown() override {
        set_document_diagnostics(nullptr);
        set_document_script_timeout(0);
        fclose(diagnostics);
        browser_fixture::TearDown();
    }
    std::string said() {
        fflush(diagnostics);
        rewind(diagnostics);
        std::string text;
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, diagnostics)) > 0) text.append(chunk, n);
        return text;
    }
};

TEST_F(document_fixture, elements_body_and_address_come_as_gbk_with_their_diagnostics) {
    std::string text = "untouched";
    EXPECT_EQ(html_get_element_contents(browser_page(), "twice", &text), 0);
    EXPECT_EQ(text, gbk("第一个  ok"));  // the first of two; the emoji has no GBK form
    EXPECT_EQ(html_get_element_contents(browser_page(), "empty", &text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(html_get_body_contents(browser_page(), &text), 0);
    EXPECT_NE(text.find("id=\"empty\""), std::string::npos);
    EXPECT_EQ(said(), "");

    text = "untouched";
    struct failing_read {
        const char* id;
        const char* line;
    };
    const failing_read failures[] = {
        {"missing", "main: getElementById() failed [可能 id 不存在]\n"},
        {"", "html_get_element_contents: Empty element ID.\n"},
        {"a-very-long-element-id-of-sixty-four-bytes-in-all-0123456789abcd",
         "main: getElementById() failed [可能 id 不存在]\n"},
    };
    for (const failing_read& f : failures) {
        SCOPED_TRACE(f.id);
        long before = static_cast<long>(said().size());
        EXPECT_EQ(html_get_element_contents(browser_page(), f.id, &text), -1);
        EXPECT_EQ(said().substr(static_cast<size_t>(before)), f.line);
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(html_get_element_contents(nullptr, "twice", &text), -1);
    EXPECT_NE(said().find("html_get_element_contents: QueryInterface(IID_IWebBrowser2) failed "
                          "[0x80004002]"),
              std::string::npos);

    char address[16];
    EXPECT_EQ(html_get_url(browser_page(), address, sizeof address), 0);
    EXPECT_EQ(std::string(address), (base() + "/document.html").substr(0, 15));
}

TEST_F(document_fixture, a_read_the_engine_does_not_answer_in_time_fails_as_a_time_out) {
    // The page is kept busy, so that the answer cannot come within the time-out however the
    // machine schedules us.
    browser_page()->runJavaScript(
        QStringLiteral("for (const t = Date.now(); Date.now() - t < 300;) {}"));
    set_document_script_timeout(1);
    std::string text = "untouched";
    EXPECT_EQ(html_get_body_contents(browser_page(), &text), -1);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(said(), "html_get_body_contents: get_Document() failed [0x800705b4]\n");
    // The late answer finds nobody waiting; the next read works.
    set_document_script_timeout(0);
    EXPECT_EQ(html_get_body_contents(browser_page(), &text), 0);
}

}  // namespace
