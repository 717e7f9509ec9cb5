// "打开数据包" on the offscreen platform: the menu item after "导出规则", a package read off the
// GUI thread into the list with the lines read on the progress bar, and the refusal while an
// export runs.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acquire/item_ids.h"
#include "common/ports.h"
#include "export/export_control.h"
#include "package/package_columns.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/open_package.h"
#include "ui/qt_ports.h"
#include "workspace/workspace.h"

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

long long count_of(store& items, const char* sql) {
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(items.db(), sql, -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

struct open_package_fixture : ::testing::Test {
    temp_dir dir;
    std::vector<box_request> boxes;
    std::vector<int> exit_codes;  // ends of the program asked for
    std::unique_ptr<qt_ports> front;
    std::unique_ptr<workspace> space;
    std::unique_ptr<main_window> window;

    void SetUp() override {
        qt_app();
        front = std::make_unique<qt_ports>();
        space = std::make_unique<workspace>(front->all());
        route_log_lines(front.get());
        ASSERT_EQ(space->items().open(dir.path.c_str()), 1);
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            return ANSWER_OK;
        });
        set_end_program_hook([this](int code) { exit_codes.push_back(code); });
        window = std::make_unique<main_window>(*space, *front);
        front->set_main_window(window.get());
    }
    void TearDown() override {
        window.reset();
        space.reset();
        route_log_lines(nullptr);
        front.reset();
        set_message_box_hook({});
        set_end_program_hook({});
    }
    bool open(const std::string& name, std::function<void()> done = {}) {
        return open_package_file(*space, window->progress(), QString::fromStdString(dir.file(name)),
                                 std::move(done));
    }
};

TEST_F(open_package_fixture, the_menu_item_follows_the_export_rules) {
    QStringList texts;
    for (QAction* action : window->menuBar()->actions()) texts << action->text();
    const qsizetype rules = texts.indexOf(QStringLiteral("导出规则(&R)"));
    ASSERT_GE(rules, 0);
    EXPECT_EQ(texts.value(rules + 1), QStringLiteral("打开数据包(&O)"));
}

TEST_F(open_package_fixture, reads_off_the_gui_thread_with_the_lines_on_the_bar) {
    constexpr int ITEMS = 250;
    dir.write("p.csv", package_of(ITEMS));
    std::vector<int> shown;
    QObject::connect(window->progress(), &QProgressBar::valueChanged, window.get(), [&](int value) {
        if (window->progress()->format().contains(QStringLiteral("行"))) shown.push_back(value);
    });
    bool done = false;
    ASSERT_TRUE(open("p.csv", [&] { done = true; }));
    // A second package waits for the first, and so does an export.
    EXPECT_FALSE(open("p.csv"));
    window->export_all();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("正在读取数据包，请等它结束后再生成数据包。"));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    ASSERT_EQ(window->list()->row_total(), ITEMS);
    EXPECT_EQ(window->list()->item(0, 2)->text(), QStringLiteral("数据包"));
    EXPECT_EQ(window->list()->row_at(ITEMS - 1).id, "7250");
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
    ASSERT_TRUE(open("q.csv", [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(window->list()->row_total(), ITEMS + 1);
    EXPECT_EQ(window->list()->row_at(ITEMS).id, "9999");
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("数据包 q.csv: 1 个宝贝已加入, 1 个未加入")));

    // Opened again: nothing is added twice.
    done = false;
    ASSERT_TRUE(open("p.csv", [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(window->list()->row_total(), ITEMS + 1);
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("数据包 p.csv: 0 个宝贝已加入, 250 个未加入")));
}

TEST_F(open_package_fixture, closing_the_window_stops_the_reading_and_waits_for_it) {
    constexpr int ITEMS = 20000;
    dir.write("big.csv", package_of(ITEMS));
    bool done = false;
    window->show();
    ASSERT_TRUE(open("big.csv", [&] { done = true; }));
    window->close();
    // The reading has ended and the window has taken its end before the process would end.
    EXPECT_TRUE(done);
    EXPECT_FALSE(space->importing());
    EXPECT_EQ(exit_codes, std::vector<int>{0});
    const int listed = window->list()->row_total();
    EXPECT_LT(listed, ITEMS);
    // Nothing runs on: the list stays, and every item stored in the cache is listed (a batch
    // is stored and listed whole or not at all).
    for (int spins = 0; spins < 100; spins++) QCoreApplication::processEvents();
    EXPECT_EQ(window->list()->row_total(), listed);
    EXPECT_EQ(count_of(space->items(), "select count(*) from cache"), listed);
    const QString log = window->log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("数据包 big.csv: 已停止读取"))) << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("数据包 big.csv: %1 个宝贝已加入, 0 个未加入").arg(listed)))
        << log.toStdString();
    // The window can be destroyed while a package is read: the reading is stopped first.
    done = false;
    ASSERT_TRUE(open("big.csv", [&] { done = true; }));
    window.reset();
    EXPECT_TRUE(done);
    EXPECT_FALSE(space->importing());
}

TEST_F(open_package_fixture, unreadable_lines_are_counted_as_not_added) {
    // After the head (no captions line), in the middle and last: a line of fewer fields than
    // the head that no line after it completes.
    const std::string bad = "x\ty\n";
    std::string text = package_of(2);
    const size_t captions = text.find('\n', text.find('\n', text.find('\n') + 1) + 1);
    const size_t keys_end = text.find('\n', text.find('\n') + 1) + 1;
    text = text.substr(0, keys_end) + bad + text.substr(captions + 1);
    const size_t second = text.rfind("\"宝贝 2\"");
    text.insert(second, bad);
    text += bad;
    dir.write("bad.csv", text);
    bool done = false;
    ASSERT_TRUE(open("bad.csv", [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    EXPECT_EQ(window->list()->row_total(), 2);
    const QString log = window->log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("数据包 bad.csv: 2 个宝贝已加入, 3 个未加入")))
        << log.toStdString();
}

TEST_F(open_package_fixture, an_item_without_num_id_has_no_page_to_open_or_list) {
    std::string text = package_of(2);
    text.replace(text.rfind("7002"), 4, "");
    dir.write("p.csv", text);
    bool done = false;
    ASSERT_TRUE(open("p.csv", [&] { done = true; }));
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    ASSERT_EQ(window->list()->row_total(), 2);
    ASSERT_EQ(window->list()->row_at(1).id[0], 'P');

    // An opener that notes what it is asked to open.
    temp_dir bin;
    std::ofstream(bin.file("xdg-open"))
        << "#!/bin/sh\necho \"$1\" >> " << bin.file("asked") << "\n";
    chmod(bin.file("xdg-open").c_str(), 0755);
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.path + ":" + saved_path).c_str(), 1);
    window->log()->clear();
    for (int row : {1, 0}) {
        window->list()->clearSelection();
        window->list()->selectRow(row);
        emit window->list()->cellDoubleClicked(row, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::ifstream(bin.file("asked")).good(); }));
    setenv("PATH", saved_path.c_str(), 1);
    for (int spins = 0; spins < 50; spins++) QCoreApplication::processEvents();
    EXPECT_EQ(file_bytes(bin.file("asked")), item_page_address("7001") + "\n");
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("宝贝 宝贝 2 来自数据包, 没有宝贝地址")));

    // The address list holds the item with a page only, and says why the other is missing.
    ASSERT_EQ(window->export_addresses_to(QString::fromStdString(dir.file("a.txt"))), 1);
    EXPECT_EQ(file_bytes(dir.file("a.txt")), item_page_address("7001"));
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("1 个宝贝来自数据包, 没有宝贝地址, 未写入地址文件")));
}

TEST_F(open_package_fixture, refused_while_an_export_runs) {
    dir.write("p.csv", package_of(1));
    ASSERT_TRUE(space->export_control_state().start());
    EXPECT_FALSE(open("p.csv"));
    open_package_command(window.get(), *space, window->progress());  // no dialog: the box
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(window->list()->row_total(), 0);
    space->export_control_state().end();
}

}  // namespace
