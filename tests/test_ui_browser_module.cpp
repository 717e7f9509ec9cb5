// Loading the browser library when a browser window is first needed, in a program that does not
// link it (as baobei-copy does not): where it is looked for, and what the user sees when it
// cannot be loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "common/shared_state.h"
#include "support/bounded_wait.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "ui/browser_module.h"
#include "ui/deferred_page_source.h"
#include "ui/message_boxes.h"

namespace {

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_browser_module";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

struct browser_module_test : ::testing::Test {
    temp_dir folder;
    std::vector<box_request> boxes;
    std::string program_dir = app_dir();

    void SetUp() override {
        qt_app();
        set_app_dir(folder.path.c_str());
        set_message_box_hook([this](const box_request& box) {
            boxes.push_back(box);
            return ANSWER_OK;
        });
    }
    void TearDown() override {
        set_message_box_hook({});
        set_app_dir(program_dir.c_str());
    }
};

TEST_F(browser_module_test, a_library_that_is_not_there_is_named_and_tried_again_later) {
    std::string error;
    EXPECT_EQ(nullptr, browser_module_load(&error));
    EXPECT_EQ(nullptr, browser_module_loaded());
    // Both places it looks in: beside the program, and the install folder beside its folder.
    EXPECT_NE(std::string::npos, error.find(folder.path + "/" + BROWSER_MODULE_FILE)) << error;
    EXPECT_NE(std::string::npos,
              error.find(folder.path + "/../" + BAOBEI_MODULE_DIR + "/" + BROWSER_MODULE_FILE))
        << error;

    // A file of that name that is no library fails the same way, and is tried anew each time.
    folder.write(BROWSER_MODULE_FILE, "not a library");
    error.clear();
    EXPECT_EQ(nullptr, browser_module_load(&error));
    EXPECT_NE(std::string::npos, error.find(folder.path + "/" + BROWSER_MODULE_FILE + ":"))
        << error;
    EXPECT_EQ(nullptr, browser_module_loaded());
}

TEST_F(browser_module_test, the_user_is_told_why_there_is_no_browser_window) {
    QWidget owner;
    EXPECT_EQ(nullptr, browser_module_for(&owner));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(QStringLiteral("错误"), boxes[0].title);
    EXPECT_EQ(box_icon::error, boxes[0].icon);
    EXPECT_EQ(&owner, boxes[0].owner);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("无法加载浏览器组件: ")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(BROWSER_MODULE_FILE)));
}

// The desktop's page source makes the browser's only when a page is first asked for, from the
// loading thread; without the library the load cannot go on, and says so.
TEST_F(browser_module_test, the_page_source_without_the_library_stops_the_load_and_says_why) {
    QWidget owner;
    recording_ports log;
    deferred_page_source pages(&owner, &log);
    EXPECT_TRUE(boxes.empty());  // made, it loaded nothing
    source_reply reply;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        reply = pages.fetch("608112340101", 0);
        done = true;
    });
    EXPECT_TRUE(wait_until(
        [&] {
            QApplication::processEvents();
            return done.load();
        },
        "the loading thread's first page"));
    within("the loading thread to end", [&] { loader.join(); });
    EXPECT_EQ(reply.result, -1);
    ASSERT_EQ(reply.error.size(), 1u);
    EXPECT_EQ(utf8(reply.error[0]), "无法加载浏览器组件，不能读取宝贝网页");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("无法加载浏览器组件: ")));
    EXPECT_EQ(pages.pace_ms(1), settings().PAGE_PACE_MS);
}

}  // namespace
