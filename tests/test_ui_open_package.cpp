// "打开数据包" on the offscreen platform: the menu item after "导出规则", a package read off the
// GUI thread into the list with the lines read on the progress bar, and the refusal while an
// export runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquire/cache.h"
#include "app/package_control.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "export/export_control.h"
#include "package/package_columns.h"
#include "support/temp_dir.h"
#include "ui/item_list.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/open_package.h"
#include "ui/qt_frontend.h"

namespace {

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_open_package";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// A package of `items` items, each line "title N", price N.00, num_id 7000+N; UTF-8.
std::string package_of(int items) {
    std::string text = "\xEF\xBB\xBF" + package_head_utf8();
    for (int n = 1; n <= items; n++) {
        for (int i = 0; i < PACKAGE_COLUMNS; i++) {
            const std::string key = package_columns[i].key;
            if (i > 0) text += '\t';
            if (key == "title") text += "\"宝贝 " + std::to_string(n) + "\"";
            if (key == "price") text += std::to_string(n) + ".00";
            if (key == "num_id") text += std::to_string(7000 + n);
        }
        text += '\n';
    }
    return text;
}

struct open_package_fixture : ::testing::Test {
    temp_dir dir;
    std::vector<box_request> boxes;
    std::unique_ptr<main_window> window;
    std::unique_ptr<qt_frontend> front;

    void SetUp() override {
        qt_app();
        ASSERT_EQ(cache_open(dir.path.c_str()), 1);
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            return ANSWER_OK;
        });
        window = std::make_unique<main_window>();
        front = std::make_unique<qt_frontend>(window.get());
        set_app_frontend(front.get());
    }
    void TearDown() override {
        set_app_frontend(nullptr);
        front.reset();
        window.reset();
        set_message_box_hook({});
        cache_close();
    }
};

TEST_F(open_package_fixture, the_menu_item_follows_the_export_rules) {
    QStringList texts;
    for (QAction* action : window->menuBar()->actions()) texts << action->text();
    const qsizetype rules = texts.indexOf(QStringLiteral("导出规则"));
    ASSERT_GE(rules, 0);
    EXPECT_EQ(texts.value(rules + 1), QStringLiteral("打开数据包"));
}

TEST_F(open_package_fixture, reads_off_the_gui_thread_with_the_lines_on_the_bar) {
    constexpr int ITEMS = 250;
    dir.write("p.csv", package_of(ITEMS));
    std::vector<int> shown;
    QObject::connect(window->progress(), &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (window->progress()->format().contains(QStringLiteral("行"))) shown.push_back(value);
    });
    bool done = false;
    ASSERT_TRUE(open_package_file(window.get(), QString::fromStdString(dir.file("p.csv")),
                                  [&] { done = true; }));
    // A second package waits for the first, and so does an export.
    EXPECT_FALSE(open_package_file(window.get(), QString::fromStdString(dir.file("p.csv"))));
    package_worker_start(&window->package());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("正在读取数据包，请等它结束后再生成数据包。"));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    ASSERT_EQ(window->list()->row_total(), ITEMS);
    EXPECT_EQ(window->list()->item(0, 2)->text(), QStringLiteral("数据包"));
    EXPECT_STREQ(window->list()->row_at(ITEMS - 1)->id, "7250");
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("数据包 p.csv: 250 个宝贝已加入, 0 个未加入")));
    EXPECT_EQ(shown, (std::vector<int>{100, 200}));  // the lines of items 97 and 197
    EXPECT_FALSE(window->progress()->format().contains(QStringLiteral("行")));
    EXPECT_EQ(window->progress()->value(), 0);

    // Another package after it: its item that the list holds is not added again.
    // Item 1 again (num_id 7001), then a new one (num_id 9999).
    const std::string two = package_of(2);
    std::string other = package_of(1) + two.substr(two.rfind("\"宝贝 2\""));
    other.replace(other.rfind("7002"), 4, "9999");
    dir.write("q.csv", other);
    done = false;
    ASSERT_TRUE(open_package_file(window.get(), QString::fromStdString(dir.file("q.csv")),
                                  [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(window->list()->row_total(), ITEMS + 1);
    EXPECT_STREQ(window->list()->row_at(ITEMS)->id, "9999");
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("数据包 q.csv: 1 个宝贝已加入, 1 个未加入")));

    // Opened again: nothing is added twice.
    done = false;
    ASSERT_TRUE(open_package_file(window.get(), QString::fromStdString(dir.file("p.csv")),
                                  [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(window->list()->row_total(), ITEMS + 1);
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("数据包 p.csv: 0 个宝贝已加入, 250 个未加入")));
}

TEST_F(open_package_fixture, refused_while_an_export_runs) {
    dir.write("p.csv", package_of(1));
    ASSERT_TRUE(window->package().control.start());
    EXPECT_FALSE(open_package_file(window.get(), QString::fromStdString(dir.file("p.csv"))));
    open_package_command(window.get());  // no dialog: the box
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(window->list()->row_total(), 0);
    window->package().control.end();
}

}  // namespace
