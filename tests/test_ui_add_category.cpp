// The Add Category dialog on the offscreen platform, with the main window, the Qt ports, the
// reference vendor service and a real sql.db. The dialog is created once per process, so the
// first test also sees its first opening.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "acquire/load_run.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "harvest/harvest_rules.h"
#include "net/socket_pool.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/bounded_wait.h"
#include "support/recording_ports.h"
#include "support/service_window_fixture.h"
#include "support/shop_catalogue.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "support/web_engine_environment.h"
#include "ui/add_category_dialog.h"
#include "ui/browser_profile.h"
#include "ui/browser_window.h"
#include "ui/item_list_view.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_ports.h"

namespace {

// Acts on the real dialog from inside its own modal loop and checks what it shows, lists and asks.
// open_with starts two timers and then calls add_category_dialog_open, which returns once the
// dialog has closed, so a test's lambda runs from a timer while that call is still on the stack.
// The catalogue files written beforehand decide what the local service answers; message boxes are
// collected in boxes and answered through answer. Rules and pause hook outlive a test, so the
// fixture resets both.
constexpr int GIVE_UP_MS = 20000;

QApplication* qt_app() {
    return web_engine_app("test_ui_add_category");
}

// The engine's threads end before the program does.
const auto* const engine_teardown = ::testing::AddGlobalTestEnvironment(new web_engine_environment);

// The login page of the test shop: logging in leaves the cookie the members' pages want.
const char* const LOGIN_PAGE =
    "<html><head><meta charset=\"utf-8\"><title>登录</title></head><body><form id=\"f\">"
    "<button id=\"go\">登录</button></form><script>document.getElementById('f')"
    ".addEventListener('submit', function (e) { e.preventDefault(); document.cookie = "
    "'member=1; path=/'; document.title = 'logged in'; });</script></body></html>";

// Clicks the login button once the page is parsed (its handler set); false before that.
const char* const CLICK_WHEN_READY =
    "(function () { var b = document.getElementById('go'); if (document.readyState === "
    "'loading' || !b) return false; b.click(); return true; })()";

// A category page for logged-in visitors; others are sent to the login page.
std::string members_page(const std::vector<std::string>& ids, int n, int count) {
    return market_page(ids, n, count,
                       "<script>if (document.cookie.indexOf('member=1') < 0) "
                       "location.replace('/login.html');</script>");
}

// Global because the pause hook is a plain function and cannot carry a reference to the fixture.
// The hook notes the length and returns at once, so no test waits out a pause.
std::vector<int> g_pauses;
void recording_pause(int milliseconds) {
    g_pauses.push_back(milliseconds);
}

// The test rules with field 21 (login_ticked) set.
std::string rules_ticked() {
    std::string text = test_rules_text();
    // If the rules text changes and the pattern is gone, find gives npos and replace throws
    // std::out_of_range, so a test stops instead of going on with unticked rules.
    size_t flags = text.find("~1~0~");
    return text.replace(flags, 5, "~1~1~");
}

struct category_fixture : service_window_fixture {
    void write_catalogue() override { write_shop_basics(catalogue, rules_ticked()); }
    void adjust_settings(app_settings& values) override {
        // Just the host part is filled in here. The %0.1f and the two %s stay as placeholders for
        // the request, so keep their order and types.
        values.harvest_rules_address = vendor.base + "/rules?v=%0.1f&code=%s&account=%s";
        values.REDIRECT_PAGE = vendor.base + "/r.asp";
    }
    void SetUp() override {
        qt_app();
        g_pauses.clear();
        add_category_dialog_set_pause(recording_pause);
        answer = [](const box_request&) { return int(ANSWER_OK); };
        service_window_fixture::SetUp();
    }
    void TearDown() override {
        service_window_fixture::TearDown();
        add_category_dialog_set_pause(nullptr);
        // Kept rules outlive a test and are used in place of the service's. Without this, rules
        // that hide the login option would carry over into the next test.
        harvest_rules_forget();
    }

    // Null until a first opening has succeeded. The lookups below dereference it unchecked, so use
    // them inside open_with or after it.
    QWidget* dialog() { return add_category_dialog_window(); }
    QLineEdit* address() { return dialog()->findChild<QLineEdit*>(); }
    QPlainTextEdit* result() { return dialog()->findChild<QPlainTextEdit*>(); }
    QCheckBox* login_check() { return dialog()->findChild<QCheckBox*>(); }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : dialog()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    QPushButton* harvest_button() { return button(QStringLiteral("批量获取宝贝地址")); }
    QPushButton* login_button() { return button(QStringLiteral("登录淘宝网")); }
    // One button with two captions: 添加到宝贝列表 when idle, 停止 during a load. Both are tried, so the
    // helper finds it in either state.
    QPushButton* add_button() {
        QPushButton* b = button(QStringLiteral("添加到宝贝列表"));
        return b ? b : button(QStringLiteral("停止"));
    }
    QLabel* count_label() {
        // Told from the other labels by its top left corner; if the layout moves it, the result is
        // null.
        for (QLabel* label : dialog()->findChildren<QLabel*>())
            if (label->geometry().topLeft() == QPoint(14, 243)) return label;
        return nullptr;
    }
    std::string shop(const std::string& rest) const { return vendor.base + "/shop/" + rest; }
    // The dialog after a harvest that found items 31, 32 and 33: listed, counted, ready to add.
    void expect_items_31_to_33_listed() {
        EXPECT_EQ(result()->toPlainText(),
                  QStringLiteral("http://item.taobao.com/item.htm?id=31\n"
                                 "http://item.taobao.com/item.htm?id=32\n"
                                 "http://item.taobao.com/item.htm?id=33\n"));
        EXPECT_EQ(count_label()->text(), QStringLiteral("共 3 个宝贝"));
        EXPECT_TRUE(add_button()->isEnabled());
        EXPECT_TRUE(harvest_button()->isEnabled());
    }

    // Opens the dialog and runs `inside` once it is shown (the rules request before it runs
    // an event loop of its own); a stuck dialog is closed after GIVE_UP_MS and fails the test.
    void open_with(const std::function<void()>& inside) {
        bool gave_up = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog() || !dialog()->isVisible()) return;
            poll.stop();
            inside();
        });
        poll.start(1);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gave_up = true;
            (void)space->load().request_stop();
            add_category_dialog_end();
        });
        guard.start(GIVE_UP_MS);
        // A dialog the guard cannot close (a browser window's loop inside it) ends the program.
        within(
            "the Add Category dialog to close",
            [&] { add_category_dialog_open(window.get(), *space); }, GIVE_UP_MS + TEST_WAIT_MS);
        EXPECT_FALSE(gave_up) << "the dialog did not close";
    }
    void harvest(const std::string& address_text) {
        address()->setText(QString::fromStdString(address_text));
        harvest_button()->click();
    }
};

TEST_F(category_fixture, the_first_opening_needs_the_rules_and_shows_every_control) {
    ASSERT_EQ(dialog(), nullptr) << "the dialog is made with its main window";
    app_settings values = settings();
    std::string good = values.harvest_rules_address;
    values.harvest_rules_address = vendor.base + "/no-rules?v=%0.1f&code=%s&account=%s";
    settings_set(values);
    add_category_dialog_open(window.get(), *space);  // refused: returns without a dialog
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(boxes[0].icon, box_icon::error);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("404")));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(harvest_rules_current(), nullptr);

    values.harvest_rules_address = good;  // the next opening asks again
    settings_set(values);
    open_with([&] {
        EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("添加宝贝分类"));
        EXPECT_EQ(dialog()->size(), QSize(594 - 6, 405 - 19 - 6));
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(address()->geometry(), QRect(100, 13, 349, 21));
        EXPECT_EQ(harvest_button()->geometry(), QRect(457, 10, 116, 25));
        EXPECT_EQ(result()->geometry(), QRect(14, 49, 558, 187));
        EXPECT_TRUE(result()->isReadOnly());
        ASSERT_NE(count_label(), nullptr);
        EXPECT_EQ(count_label()->geometry(), QRect(14, 243, 160, 21));
        EXPECT_EQ(add_button()->geometry(), QRect(212, 252, 145, 25));
        EXPECT_FALSE(add_button()->isEnabled());
        EXPECT_EQ(login_check()->geometry(), QRect(14, 347, 430, 18));
        EXPECT_EQ(login_check()->objectName(), QStringLiteral("36119"));
        EXPECT_EQ(login_button()->geometry(), QRect(446, 343, 96, 21));
        EXPECT_EQ(login_button()->objectName(), QStringLiteral("36120"));
        // The rules tick the login check box at first, and its button follows it.
        EXPECT_TRUE(login_check()->isVisible());
        EXPECT_TRUE(login_check()->isChecked());
        EXPECT_TRUE(login_button()->isEnabled());
        login_check()->click();
        EXPECT_FALSE(login_button()->isEnabled());
        std::vector<QString> labels;
        for (QLabel* label : dialog()->findChildren<QLabel*>()) labels.push_back(label->text());
        EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("宝贝分类地址：")),
                  labels.end());
        EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("免责声明：")),
                  labels.end());
        dialog()->close();
    });
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_NE(harvest_rules_current(), nullptr);
}

TEST_F(category_fixture, a_harvest_lists_every_page_and_the_add_button_loads_them) {
    write_shop_page(catalogue, "cat-2.htm", 1, market_page({"31", "32"}, 1, 2));
    // Page 2 repeats 31. The pages give 31, 32, 33, 31, and the list must hold three addresses in
    // the order they were first met.
    write_shop_page(catalogue, "cat-2.htm", 2, market_page({"33", "31"}, 2, 2));
    for (const char* id : {"31", "32", "33"})
        catalogue.write(std::string("items/") + id + ".json",
                        plain_item_json(id, std::string("宝贝") + id));
    bool close_ignored = false;
    open_with([&] {
        login_check()->setChecked(false);  // the rules tick it at first: the direct path
        address()->setText(QString::fromStdString(shop("cat-2.htm?spm=1")));
        QTest::keyClick(address(), Qt::Key_Return);  // as the harvest button
        expect_items_31_to_33_listed();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        // Starts the load and returns while it runs. Nothing in this lambda closes the dialog
        // after that; the end of the load does, which lets open_with return.
        add_button()->click();
        EXPECT_EQ(add_button()->text(), QStringLiteral("停止"));
        EXPECT_FALSE(address()->isEnabled());
        EXPECT_FALSE(harvest_button()->isEnabled());
        dialog()->close();  // the close box does nothing while the worker runs, nor Escape
        QTest::keyClick(result(), Qt::Key_Escape);
        close_ignored = dialog()->isVisible();
    });
    // Two pages make one pause, with none after the last. The braces build a vector holding the
    // single element 300, not 300 elements.
    EXPECT_EQ(g_pauses, std::vector<int>{300});
    EXPECT_TRUE(close_ignored);
    EXPECT_EQ(listed_titles(),
              (std::vector<std::string>{gbk("宝贝31"), gbk("宝贝32"), gbk("宝贝33")}));
    EXPECT_TRUE(boxes.empty());

    // Reopened: empty, the add button off until the next harvest, the check box as left.
    open_with([&] {
        EXPECT_TRUE(result()->toPlainText().isEmpty());
        EXPECT_TRUE(address()->text().isEmpty());
        EXPECT_TRUE(address()->isEnabled());
        EXPECT_TRUE(count_label()->text().isEmpty());
        EXPECT_EQ(add_button()->text(), QStringLiteral("添加到宝贝列表"));
        EXPECT_FALSE(add_button()->isEnabled());
        // Unticked in the opening above and still so: the rules set the box at the first opening,
        // not at later ones.
        EXPECT_FALSE(login_check()->isChecked());
        QTest::keyClick(address(), Qt::Key_Escape);
    });
}

TEST_F(category_fixture, refused_addresses_and_empty_categories_say_so) {
    write_shop_page(catalogue, "cat-0.htm", 1, market_page({}, 1, -1));
    open_with([&] {
        login_check()->setChecked(false);  // the rules tick it at first: the direct path
        harvest("https://item.taobao.com/item.htm?id=1");
        EXPECT_TRUE(result()->toPlainText().isEmpty());
        harvest(shop("cat-0.htm?x=1"));
        // The last paragraph points to the login option; it is missing when the rules hide that
        // option.
        EXPECT_EQ(
            result()->toPlainText(),
            QStringLiteral("批量获取宝贝地址...\n没有找到任何宝贝，如有疑问请联系我们的客服。\n\n"
                           "如果你确认该分类下存在宝贝列表，可以尝试勾选下面的登录淘宝网获取宝"
                           "贝分类，然后重试。\n"));
        EXPECT_FALSE(add_button()->isEnabled());
        EXPECT_TRUE(harvest_button()->isEnabled());
        dialog()->close();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, box_icon::warning);
    EXPECT_EQ(boxes[0].text, QStringLiteral("请输入一个正确的宝贝分类地址"));
}

TEST_F(category_fixture, rule_18_null_hides_the_login_option) {
    harvest_rules rules;
    // The parser is given GBK, so the text is converted first. The temporary strings live until
    // the end of the statement, long enough for c_str().
    parse_harvest_rules(gbk(test_rules_text("null").c_str()).c_str(), &rules);
    // Kept before the opening, these rules win over the service's, which would show the login box
    // and tick it.
    harvest_rules_keep(rules);
    write_shop_page(catalogue, "cat-0.htm", 1, market_page({}, 1, -1));
    open_with([&] {
        EXPECT_FALSE(login_check()->isVisible());
        EXPECT_FALSE(login_button()->isVisible());
        harvest(shop("cat-0.htm?x=1"));
        EXPECT_EQ(
            result()->toPlainText(),
            QStringLiteral("批量获取宝贝地址...\n没有找到任何宝贝，如有疑问请联系我们的客服。\n"));
        dialog()->close();
    });
}

TEST_F(category_fixture, a_ticked_harvest_logs_in_first_then_reads_the_pages_in_the_browser) {
    std::filesystem::create_directories(catalogue.file("www"));
    catalogue.write("www/login.html", LOGIN_PAGE);
    write_shop_page(catalogue, "members-2.htm", 1, members_page({"31", "32"}, 1, 2));
    write_shop_page(catalogue, "members-2.htm", 2, members_page({"33"}, 2, 2));
    // The user logs in on the page the window opens with, then closes the window. Any other
    // window shown (the login did not hold) is closed at once and counted.
    int login_windows = 0, other_windows = 0;
    bool clicked = false, clicking = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* window =
            dialog() ? dialog()->findChild<QWidget*>(QStringLiteral("Web_Browser_")) : nullptr;
        if (!window || !window->isVisible()) return;
        QWebEnginePage* page = browser_page();
        if (page->title() == QStringLiteral("登录") && !clicked) {
            // The title comes with the head: the button and its handler may come later.
            if (clicking) return;
            clicking = true;
            page->runJavaScript(QString::fromUtf8(CLICK_WHEN_READY), [&](const QVariant& done) {
                clicking = false;
                if (!done.toBool() || clicked) return;
                clicked = true;
                login_windows++;
            });
        } else if (page->title() == QStringLiteral("logged in")) {
            window->close();
        } else if (!page->url().path().endsWith(QStringLiteral("/login.html"))) {
            other_windows++;
            window->close();
        }
    });
    user.start(10);
    open_with([&] {
        ASSERT_TRUE(login_check()->isChecked());  // the rules tick it at first
        harvest(shop("members-2.htm?spm=1"));     // returns once the login window is closed
        EXPECT_FALSE(harvest_button()->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!count_label()->text().isEmpty()) loop.quit();
        });
        poll.start(5);
        bool gave_up = false;
        QTimer::singleShot(GIVE_UP_MS, &loop, [&] {
            gave_up = true;
            loop.quit();
        });
        loop.exec();
        EXPECT_FALSE(gave_up) << "gave up waiting for the harvest's count after " << GIVE_UP_MS
                              << " ms";
        expect_items_31_to_33_listed();
        EXPECT_TRUE(login_button()->isEnabled());
        EXPECT_FALSE(browser_window_visible());
        dialog()->close();
    });
    EXPECT_EQ(login_windows, 1);
    EXPECT_EQ(other_windows, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, box_icon::warning);
    EXPECT_EQ(
        boxes[0].text,
        QStringLiteral("点击 [确定] 按钮后，请在随后弹出的窗口中使用您任意一个淘宝帐号登录。"));
}

TEST_F(category_fixture, releasing_the_mouse_over_the_address_selects_it) {
    open_with([&] {
        address()->setText(QStringLiteral("http://shop.taobao.com/category-1.htm"));
        // Clears any selection, so that what is selected afterwards comes from the mouse click.
        address()->deselect();
        QTest::mouseClick(address(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(address()->selectedText(), address()->text());
        dialog()->close();
    });
}

}  // namespace
