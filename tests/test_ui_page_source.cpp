// The desktop program's page source with real pages in Qt WebEngine (offscreen), served by the
// reference vendor service from a copy of the demo catalogue: the three forms of the demo's item
// pages (the phone page loading its data and description by script calls), pages whose data
// comes by XHR and fetch, a login page and a security check in between (the browser window comes
// up, the user acts, the load goes on), and the menu that chooses the source. One engine, one
// profile and one service serve the whole program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "acquire/page_visit.h"
#include "common/settings.h"
#include "model/stored_item.h"
#include "net/socket_pool.h"
#include "store/item_rows.h"
#include "support/export_fixture.h"
#include "support/page_catalogue.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "support/web_engine_environment.h"
#include "ui/browser_profile.h"
#include "ui/browser_window.h"
#include "ui/item_source_menu.h"
#include "ui/main_window.h"
#include "ui/page_collector.h"
#include "ui/qt_ports.h"
#include "ui/window_page_source.h"
#include "workspace/workspace.h"

namespace {

constexpr int GIVE_UP_MS = 30000;

const std::string PHONE = PAGE_PHONE, TMALL = PAGE_TMALL, TAOBAO = PAGE_TAOBAO;
const std::string PHONE_2 = PAGE_PHONE_2, MEMBERS = PAGE_MEMBERS, CHECKED = PAGE_CHECKED;
const std::string MEMBERS_2 = PAGE_MEMBERS_2;

QApplication* qt_app() {
    return web_engine_app("test_ui_page_source");
}

const auto* const engine_teardown = ::testing::AddGlobalTestEnvironment(new web_engine_environment);

// The service and its catalogue, once for the program.
struct shop {
    temp_dir catalogue;
    vendor_service vendor;

    shop() {
        write_page_catalogue(catalogue);
        vendor.start(catalogue.path);
    }
};

shop& the_shop() {
    static shop* s = new shop();
    return *s;
}

// Runs the event loop until `done` holds, failing the test, naming `what`, after GIVE_UP_MS
// (closing a browser window left waiting).
void wait_until(const std::function<bool()>& done, const char* what) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    bool gave_up = false;
    QTimer::singleShot(GIVE_UP_MS, &loop, [&] {
        gave_up = true;
        browser_close_request();
        loop.quit();
    });
    if (!done()) loop.exec();
    EXPECT_FALSE(gave_up) << "gave up waiting for " << what << " after " << GIVE_UP_MS << " ms";
}

std::vector<int> sleeps;
void record_sleep(int milliseconds) {
    sleeps.push_back(milliseconds);
}

struct page_source_fixture : ::testing::Test {
    recording_ports front;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<workspace> space;
    std::unique_ptr<window_page_source> pages;
    temp_dir data;

    static void SetUpTestSuite() { socket_pool_init(); }

    void SetUp() override {
        qt_app();
        ASSERT_FALSE(base().empty());
        app_settings values = settings_defaults();
        values.MARKET_ITEM_HOST = base().substr(std::string("http://").size());
        values.SECURITY_PAGE_PREFIX = base() + "/sec/";
        values.ITEM_SOURCE = item_source_kind::page;
        values.PAGE_PACE_MS = 7;  // counted, never slept: the tests' sleep only records
        settings_set(values);
        sleeps.clear();
        item_loader_set_sleep(record_sleep);
        browser_profile()->cookieStore()->deleteAllCookies();
        owner = std::make_unique<QWidget>();
        space = std::make_unique<workspace>(front.all());
        ASSERT_EQ(space->items().open(data.path.c_str()), 1);
        pages = std::make_unique<window_page_source>(owner.get(), &front);
        space->set_page_source(pages.get());
    }
    void TearDown() override {
        space.reset();
        pages.reset();
        destroy_browser_window();
        owner.reset();
        item_loader_set_sleep(nullptr);
        settings_set(settings_defaults());
    }
    static const std::string& base() { return the_shop().vendor.base; }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const list_item& row : space->list().rows()) ids.push_back(row.id);
        return ids;
    }
    stored_item stored(const std::string& id) {
        stored_item item;
        EXPECT_EQ(store_read_item(space->items(), id.c_str(), &item), 1) << id;
        return item;
    }
    // Acts in the browser window once it shows `path` (and `ready` holds, when given): runs
    // `click` (a script that clicks and answers true once the page's handler is set) until it
    // has worked. Counts the turns.
    void act_when_shown(QTimer& act, const QString& path, const char* click, int* turns,
                        std::function<bool()> ready = {}) {
        auto clicking = std::make_shared<bool>(false);
        QObject::connect(&act, &QTimer::timeout, [&act, path, click, turns, clicking, ready] {
            if (!browser_window_visible() || browser_page()->url().path() != path || *clicking)
                return;
            if (ready && !ready()) return;
            *clicking = true;
            browser_page()->runJavaScript(QString::fromUtf8(click),
                                          [&act, turns, clicking](const QVariant& done) {
                                              *clicking = false;
                                              if (!done.toBool() || !act.isActive()) return;
                                              act.stop();
                                              ++*turns;
                                          });
        });
        act.start(5);
    }
};

const char* const CLICK_LOGIN =
    "(function () { var b = document.getElementById('login-submit'); if (document.readyState === "
    "'loading' || !b) return false; b.click(); return true; })()";
const char* const CLICK_VERIFY =
    "(function () { var b = document.getElementById('verify'); if (document.readyState === "
    "'loading' || !b) return false; b.click(); return true; })()";

// The three forms of the demo's pages, each read in the hidden page: the phone page's data and
// description from its script calls, the PC pages' descriptions from their descUrl.
TEST_F(page_source_fixture, the_three_forms_load_from_their_pages) {
    const load_result loaded = space->run_load({PHONE, TMALL, TAOBAO}, &front);
    EXPECT_EQ(loaded.end, load_end::done) << front.log_text();
    EXPECT_EQ(row_ids(), (std::vector<std::string>{PHONE, TMALL, TAOBAO})) << front.log_text();
    EXPECT_TRUE(front.boxes.empty()) << front.log_text();
    EXPECT_TRUE(
        front.logged_part(gbk("宝贝网页: 读到: 形式: 数据答复 (mtop.taobao.detail.getdetail)")))
        << front.log_text();
    EXPECT_TRUE(front.logged_part(gbk("宝贝网页: 读到: 形式: 天猫电脑页面 (TShop.Setup)")));
    EXPECT_TRUE(front.logged_part(gbk("宝贝网页: 读到: 形式: 淘宝电脑页面 (g_config)")));
    for (const std::string& id : {PHONE, TMALL, TAOBAO}) {
        const stored_item item = stored(id);
        EXPECT_NE(item.description.find(base() + "/img/"), std::string::npos) << id;
        EXPECT_FALSE(item.picture.empty()) << id;
    }
    EXPECT_NE(stored(PHONE).wireless_desc.find("<wapDesc>"), std::string::npos);
    // The listed price, never the promotion the page shows beside it.
    EXPECT_EQ(space->list().at(0).price, "59.00");
    EXPECT_FALSE(browser_window_exists());  // nobody had to act
    // Each page paced by PAGE_PACE_MS, whatever the batch's size.
    EXPECT_EQ(sleeps, (std::vector<int>{7, 7, 7}));
}

// The loader on its own thread asks the GUI thread for each visit and waits for it.
TEST_F(page_source_fixture, a_load_on_its_own_thread_visits_on_the_gui_thread) {
    std::atomic<bool> ended{false};
    ASSERT_EQ(space->start_load({PHONE_2}, &front, [&ended](const load_result&) { ended = true; }),
              run_start::started);
    wait_until([&ended] { return ended.load(); }, "the load on its thread to end");
    EXPECT_EQ(row_ids(), std::vector<std::string>{PHONE_2}) << front.log_text();
}

// A login page in between: the window comes up on it with the harvest's line in the log, the
// user logs in, the page leads back to the item and the window closes itself; then the item
// loads, and the next one of the shop needs no window.
TEST_F(page_source_fixture, a_login_page_in_between_shows_the_window_and_the_load_goes_on) {
    QTimer act;
    int turns = 0;
    act_when_shown(act, QStringLiteral("/login.html"), CLICK_LOGIN, &turns);
    (void)space->run_load({MEMBERS}, &front);
    EXPECT_EQ(turns, 1);
    EXPECT_FALSE(browser_window_visible());
    EXPECT_EQ(row_ids(), std::vector<std::string>{MEMBERS}) << front.log_text();
    EXPECT_TRUE(
        front.logged_part(gbk("需要用户在浏览器窗口中操作的网页: ") + base() + "/login.html?back="))
        << front.log_text();
    EXPECT_TRUE(front.boxes.empty());

    front.log_lines.clear();
    (void)space->run_load({MEMBERS_2}, &front);
    EXPECT_EQ(row_ids(), (std::vector<std::string>{MEMBERS, MEMBERS_2})) << front.log_text();
    EXPECT_FALSE(front.logged_part(gbk("需要用户在浏览器窗口中操作的网页")));
}

TEST_F(page_source_fixture, a_security_check_in_between_shows_the_window_with_its_title) {
    QTimer act;
    int turns = 0;
    // The window's title says so once the check has completed in it; the user acts after.
    bool security_title = false;
    act_when_shown(act, QStringLiteral("/sec/check.html"), CLICK_VERIFY, &turns, [&] {
        const QWidget* window = owner->findChild<QWidget*>(QStringLiteral("Web_Browser_"));
        security_title = window->windowTitle() == QString::fromUtf8(SECURITY_HINT_TITLE);
        return security_title;
    });
    (void)space->run_load({CHECKED}, &front);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(row_ids(), std::vector<std::string>{CHECKED}) << front.log_text();
    EXPECT_TRUE(security_title);
}

// Closed without logging in: the item failed and is asked about like a failed fetch.
TEST_F(page_source_fixture, closing_the_window_without_acting_fails_the_item) {
    QTimer act;
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (!browser_window_visible() || browser_page()->url().path() != "/login.html") return;
        act.stop();
        owner->findChild<QWidget*>(QStringLiteral("Web_Browser_"))->close();
    });
    act.start(5);
    const load_result loaded = space->run_load({MEMBERS}, &front);
    EXPECT_TRUE(row_ids().empty());
    EXPECT_EQ(loaded.failed, std::vector<std::string>{MEMBERS});
    ASSERT_EQ(front.boxes.size(), 1u) << front.log_text();
    EXPECT_EQ(front.boxes[0].text.substr(0, gbk("宝贝加载失败！").size()), gbk("宝贝加载失败！"));
}

// The collector on its own: answers of XHR and fetch calls are recorded as JSONP ones are, and
// the time-out it is given ends a visit without data, or takes an item whose description never
// came.
TEST_F(page_source_fixture, the_collector_records_xhr_and_fetch_and_keeps_its_time_out) {
    page_collector collector;
    const auto visit = [&collector](const std::string& id, const std::string& address,
                                    int timeout_ms) {
        page_visit result;
        bool done = false;
        collector.start(id, address, {timeout_ms, base() + "/sec/"}, [&](page_visit v) {
            result = std::move(v);
            done = true;
        });
        wait_until([&done] { return done; }, "the visit to end");
        return result;
    };
    page_visit calls = visit(PHONE, base() + PAGE_CALLS + "?id=" + PHONE, GIVE_UP_MS);
    ASSERT_EQ(calls.result, page_visit::end::collected) << calls.error;
    ASSERT_EQ(calls.texts.size(), 3u);
    const source_reply reply = page_visit_reply(PHONE, calls);
    ASSERT_EQ(reply.result, 1);
    EXPECT_NE(reply.body.find("\"desc\":\"<p>"), std::string::npos);

    page_visit nothing = visit("1", base() + PAGE_NOTHING + "?id=1", 50);
    EXPECT_EQ(nothing.result, page_visit::end::failed);
    EXPECT_EQ(nothing.error, "在 50 毫秒内没有读到宝贝数据");

    // The phone page's description call held back: at the time-out the item comes without it.
    std::filesystem::rename(
        the_shop().catalogue.file("www/h5/mtop.taobao.detail.getdesc/6.0/" + PHONE + ".js"),
        the_shop().catalogue.file("held.js"));
    page_visit no_desc = visit(PHONE, base() + "/item.htm?id=" + PHONE, 2000);
    std::filesystem::rename(
        the_shop().catalogue.file("held.js"),
        the_shop().catalogue.file("www/h5/mtop.taobao.detail.getdesc/6.0/" + PHONE + ".js"));
    ASSERT_EQ(no_desc.result, page_visit::end::collected) << no_desc.error;
    const source_reply lacking = page_visit_reply(PHONE, no_desc);
    ASSERT_EQ(lacking.result, 1);
    EXPECT_NE(utf8(lacking.notes[0]).find("缺少: 描述 (desc)"), std::string::npos)
        << utf8(lacking.notes[0]);
}

// The menu saves the choice into the settings file and puts it in force.
TEST_F(page_source_fixture, the_menu_chooses_the_source_and_saves_it) {
    temp_dir folder;
    const std::string file = folder.write("baobei.conf", "service_code = c\n");
    setenv("BAOBEI_SETTINGS", file.c_str(), 1);
    app_settings values = settings();
    values.ITEM_SOURCE = item_source_kind::vendor;
    settings_set(values);
    qt_ports ports;
    main_window window(*space, ports);
    QAction* page = nullptr;
    QAction* vendor = nullptr;
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        if (menu->title() != QString::fromUtf8(ITEM_SOURCE_MENU)) continue;
        for (QAction* action : menu->actions()) {
            if (action->text() == QString::fromUtf8(PAGE_SOURCE_CHOICE)) page = action;
            if (action->text() == QString::fromUtf8(VENDOR_SOURCE_CHOICE)) vendor = action;
        }
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(vendor, nullptr);
    EXPECT_TRUE(vendor->isChecked());
    page->trigger();
    EXPECT_TRUE(page->isChecked());
    EXPECT_EQ(settings().ITEM_SOURCE, item_source_kind::page);
    EXPECT_NE(file_bytes(file).find("\nITEM_SOURCE = page\n"), std::string::npos)
        << file_bytes(file);
    EXPECT_EQ(file_bytes(file).rfind("service_code = c\n", 0), 0u);
    vendor->trigger();
    EXPECT_EQ(settings().ITEM_SOURCE, item_source_kind::vendor);
    EXPECT_NE(file_bytes(file).find("\nITEM_SOURCE = vendor\n"), std::string::npos);
    unsetenv("BAOBEI_SETTINGS");
}

}  // namespace
