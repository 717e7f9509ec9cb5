// The "导出规则" dialog on the offscreen platform: opened from the main window's menu, checked as
// typed, saved to a real settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/shared_state.h"
#include "support/export_fixture.h"
#include "support/temp_dir.h"
#include "ui/export_rules_dialog.h"
#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_ports.h"
#include "workspace/workspace.h"

namespace {

// Drives the rules dialog through its named child widgets and checks what it leaves behind: the
// message label and save button while typing, the bytes of a settings file in a temporary folder,
// the settings held in the process, and the export price column of the list. The dialog runs a
// loop of its own inside the menu action, so a test hands its steps to open_with, and those steps
// must end by closing the dialog. Message boxes are answered by a hook that records them, so a
// refused save can be looked at afterwards.
constexpr int GIVE_UP_MS = 20000;

// QApplication keeps references to argc and argv, so they are static and live as long as it does.
// The first call creates the application; later tests in the process get the same one.
QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_export_rules";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

struct rules_dialog_fixture : ::testing::Test {
    temp_dir dir;
    // Path of the settings file; the tests compare its bytes, or put a folder in its place.
    std::string conf;
    std::unique_ptr<qt_ports> front;
    std::unique_ptr<workspace> space;
    std::unique_ptr<main_window> window;
    std::vector<box_request> boxes;

    // The settings are loaded before the window is made, so the window starts with price_factor =
    // 2 already in force. The log route must be set for the text of a save to reach the window's
    // log box.
    void SetUp() override {
        qt_app();
        conf = dir.write("baobei.conf", "# mine\nservice_code = SECRET\nprice_factor = 2\n");
        setenv("BAOBEI_SETTINGS", conf.c_str(), 1);
        ASSERT_EQ(settings_load(nullptr), 1);
        front = std::make_unique<qt_ports>();
        space = std::make_unique<workspace>(front->all());
        route_log_lines(front.get());
        window = std::make_unique<main_window>(*space, *front);
        front->set_main_window(window.get());
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            return int(ANSWER_OK);
        });
    }
    // The hook captures this fixture, so it goes first, and the log route is cut before the ports
    // it points to are destroyed. The window refers to the workspace and the ports, so it is reset
    // before them. The settings outlive the fixture and are put back to their defaults.
    void TearDown() override {
        set_message_box_hook({});
        route_log_lines(nullptr);
        window.reset();
        space.reset();
        front.reset();
        unsetenv("BAOBEI_SETTINGS");
        settings_set(settings_defaults());
    }

    // Matches the whole caption with its mnemonic, so a changed letter also gives null, which
    // open_with reports as a failure.
    QAction* menu_item() {
        for (QAction* action : window->menuBar()->actions())
            if (action->text() == QStringLiteral("导出规则(&R)")) return action;
        return nullptr;
    }
    QWidget* dialog() { return export_rules_dialog_window(); }
    template <class T>
    T* field(const char* name) {
        // Both the object name and the widget class must match, otherwise findChild returns null.
        return dialog()->findChild<T*>(QString::fromLatin1(name));
    }
    QString message() { return field<QLabel>("message")->text(); }
    QPushButton* save() { return field<QPushButton>("save"); }

    // Opens the dialog from the menu and runs `inside` once its loop runs; a stuck dialog is
    // hidden after GIVE_UP_MS and fails the test.
    void open_with(const std::function<void()>& inside) {
        bool gave_up = false;
        // Queued before the menu item is triggered, because trigger() does not return until the
        // dialog is closed; the dialog's own loop then delivers this call.
        QTimer::singleShot(0, [&] { inside(); });
        // A local timer: it dies when open_with returns, so it cannot close a dialog that a later
        // call opens.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gave_up = true;
            dialog()->close();
        });
        guard.start(GIVE_UP_MS);
        ASSERT_NE(menu_item(), nullptr);
        menu_item()->trigger();
        EXPECT_FALSE(gave_up) << "the dialog did not close";
    }
};

// Walks through refused and accepted texts without pressing save, then closes, so the file and the
// settings in force must be as they were at the start.
TEST_F(rules_dialog_fixture, fields_are_checked_as_typed) {
    open_with([&] {
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("导出规则"));
        QLineEdit* factor = field<QLineEdit>("price_factor");
        EXPECT_EQ(factor->text(), QStringLiteral("2"));
        EXPECT_EQ(message(), QString());
        EXPECT_TRUE(save()->isEnabled());

        // Three ways to be refused: a number that is not allowed, no number at all, and a number
        // followed by other text.
        const std::pair<const char*, QString> refused[] = {
            {"0", QStringLiteral("价格倍数不能为 0")},
            {"abc", QStringLiteral("价格倍数必须是数字，最多 4 位小数，例如 1.2")},
            {"1.2元", QStringLiteral("价格倍数必须是数字，最多 4 位小数，例如 1.2")},
        };
        for (const auto& [typed, text] : refused) {
            factor->setText(QString::fromUtf8(typed));
            EXPECT_EQ(message(), text) << typed;
            EXPECT_FALSE(save()->isEnabled()) << typed;
        }
        // A valid text must clear the message and enable the button again.
        factor->setText(QStringLiteral("1.2"));
        EXPECT_EQ(message(), QString());
        EXPECT_TRUE(save()->isEnabled());

        field<QLineEdit>("stock")->setText(QStringLiteral("many"));
        EXPECT_NE(message(), QString());
        EXPECT_FALSE(save()->isEnabled());
        // An empty stock is accepted; it is emptied here so that the next message is about the
        // price to add.
        field<QLineEdit>("stock")->setText(QString());
        field<QLineEdit>("price_add")->setText(QStringLiteral("five"));
        EXPECT_TRUE(message().startsWith(QStringLiteral("加价必须是数字")));
        // A negative amount is valid, so the message moves on to the title replacements.
        field<QLineEdit>("price_add")->setText(QStringLiteral("-1"));
        // The blank line is not counted: "a=b" is entry 1 and "no equals" is entry 2, although it
        // stands on the third line.
        field<QPlainTextEdit>("title_replace")->setPlainText(QStringLiteral("a=b\n\nno equals"));
        EXPECT_EQ(message(), QStringLiteral("标题替换第 2 条：标题替换要写成 旧文字=新文字"));
        field<QPlainTextEdit>("title_replace")->setPlainText(QStringLiteral("a=b"));
        // The emoji has no GBK code, so the suffix is refused and the message quotes the
        // character.
        field<QLineEdit>("title_suffix")->setText(QStringLiteral("包邮😀"));
        EXPECT_EQ(message(), QStringLiteral("标题后缀：文字中的字符 \"😀\" 无法用 GBK 表示"));
        EXPECT_FALSE(save()->isEnabled());

        dialog()->close();  // nothing is saved
    });
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_EQ(file_bytes(conf), "# mine\nservice_code = SECRET\nprice_factor = 2\n");
    EXPECT_EQ(settings().price_factor, "2");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(rules_dialog_fixture, saving_writes_the_file_and_puts_the_rules_in_force) {
    open_with([&] {
        field<QLineEdit>("price_factor")->setText(QStringLiteral("1.2"));
        field<QLineEdit>("price_add")->setText(QStringLiteral("5"));
        // Index 3 is the choice written to the file as ".9".
        field<QComboBox>("price_round")->setCurrentIndex(3);
        // Mixed line ends, a blank line and a closing line break: two replacements must come out
        // of it.
        field<QPlainTextEdit>("title_replace")
            ->setPlainText(QStringLiteral("旧款=新款\r\n\nA=B\n"));
        field<QLineEdit>("title_prefix")->setText(QStringLiteral("【新】 "));
        field<QLineEdit>("stock")->setText(QStringLiteral("20"));
        field<QCheckBox>("full_size_pictures")->setChecked(false);
        field<QCheckBox>("package_columns_67")->setChecked(true);
        save()->click();
    });
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(boxes.empty());
    // The comment, service_code and the place of price_factor are kept, while the keys the file
    // did not have follow under a heading. Each replacement gets its own title_replace line, and
    // the quotes keep the space at the end of the prefix.
    EXPECT_EQ(file_bytes(conf),
              "# mine\nservice_code = SECRET\nprice_factor = 1.2\n\n# 导出规则\n"
              "title_replace = \"旧款=新款\"\ntitle_replace = \"A=B\"\n"
              "price_add = 5\nprice_round = .9\ntitle_prefix = \"【新】 \"\n"
              "title_suffix = \"\"\nstock = 20\nfull_size_pictures = 0\nPACKAGE_COLUMNS = 67\n");
    struct stat info;
    ASSERT_EQ(stat(conf.c_str(), &info), 0);
    // The file holds service_code, so just its owner may read and write it; the mask drops the
    // file type bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The process uses the new rules at once, with no second settings_load.
    EXPECT_EQ(settings().price_round, ".9");
    EXPECT_EQ(settings().title_prefix, "【新】 ");
    EXPECT_EQ(settings().PACKAGE_COLUMNS, PACKAGE_COLUMNS_67);
    EXPECT_EQ(settings().service_code, "SECRET");
    EXPECT_TRUE(window->log()->toPlainText().contains(
        QStringLiteral("导出规则: 价格 ×1.20 +5.00 取整到 .90; 标题替换 2 条, 标题前缀 "
                       "\"【新】 \"; 库存 固定为 20; 图片 按原地址")))
        << window->log()->toPlainText().toStdString();

    // The next opening shows what was saved.
    open_with([&] {
        EXPECT_EQ(field<QComboBox>("price_round")->currentIndex(), 3);
        // The text is built again from the saved entries, one a line, so the blank line and the CR
        // are gone.
        EXPECT_EQ(field<QPlainTextEdit>("title_replace")->toPlainText(),
                  QStringLiteral("旧款=新款\nA=B\n"));
        EXPECT_FALSE(field<QCheckBox>("full_size_pictures")->isChecked());
        EXPECT_TRUE(field<QCheckBox>("package_columns_67")->isChecked());
        field<QPushButton>("cancel")->click();
    });
}

// A folder at the file's path makes the write fail whatever rights the user running the tests has.
TEST_F(rules_dialog_fixture, a_file_that_cannot_be_written_keeps_the_dialog_open) {
    std::filesystem::remove(conf);
    std::filesystem::create_directory(conf);  // a folder where the file should be
    open_with([&] {
        field<QLineEdit>("price_factor")->setText(QStringLiteral("3"));
        save()->click();
        EXPECT_TRUE(dialog()->isVisible());
        dialog()->close();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("导出规则保存失败：")));
    // The factor 3 was never saved, so the old one stays in force.
    EXPECT_EQ(settings().price_factor, "2");
}

TEST_F(rules_dialog_fixture, escape_closes_the_dialog_without_saving) {
    open_with([&] {
        field<QLineEdit>("price_factor")->setText(QStringLiteral("3"));
        // The key goes to the line edit, where a typing user has the focus, and must still close
        // the dialog.
        QTest::keyClick(field<QLineEdit>("price_factor"), Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_EQ(settings().price_factor, "2");
    EXPECT_TRUE(boxes.empty());
}

// The export price column shows the rules in force from the start and follows every save.
TEST_F(rules_dialog_fixture, the_export_price_column_follows_the_saved_rules) {
    const char* rows[][2] = {{"1001", "10"}, {"1002", "abc"}, {"1003", "9.90"}};
    for (const auto& row : rows) space->list().append(make_list_item(row[0], "t", row[1]));
    // Rows are appended to the workspace's list; catch_up brings them into the table.
    window->list()->catch_up();
    // Joins the cells with a bar after each, so an empty cell still shows.
    auto column = [&] {
        std::string all;
        for (int r = 0; r < window->list()->row_total(); r++)
            all += window->list()->item(r, EXPORT_PRICE_COLUMN)->text().toStdString() + "|";
        return all;
    };
    // 10 × 2 = 20.00 and 9.90 × 2 = 19.80; "abc" is no price, so its cell stays empty.
    EXPECT_EQ("20.00||19.80|", column());  // price_factor = 2 in the settings file
    struct save_case {
        const char* factor;
        const char* add;
        bool save;
        const char* column;
    };
    // The cases build on each other. 10 × 1.5 = 15.00 and 9.90 × 1.5 = 14.85; with -20 added both
    // fall below zero and become 0.01. The last case expects the empty column that the third one
    // saved.
    const save_case cases[] = {
        {"1.5", "0", true, "15.00||14.85|"},
        {"1.5", "-20", true, "0.01||0.01|"},  // never below a cent, as the package writes it
        {"1", "0", true, "|||"},              // no rule: nothing changes the price
        {"3", "0", false, "|||"},             // closed without saving
    };
    for (const save_case& c : cases) {
        open_with([&] {
            field<QLineEdit>("price_factor")->setText(QString::fromUtf8(c.factor));
            field<QLineEdit>("price_add")->setText(QString::fromUtf8(c.add));
            if (c.save)
                save()->click();
            else
                dialog()->close();
        });
        EXPECT_EQ(c.column, column()) << c.factor << " " << c.add;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(rules_dialog_fixture, the_menu_item_waits_while_an_export_runs) {
    ASSERT_NE(menu_item(), nullptr);
    EXPECT_TRUE(menu_item()->isEnabled());
    // The state is set by hand with no export thread behind it; update_main_controls then carries
    // it to the menu item.
    ASSERT_TRUE(space->export_control_state().start());
    window->update_main_controls();
    EXPECT_FALSE(menu_item()->isEnabled());
    space->export_control_state().end();
    window->update_main_controls();
    EXPECT_TRUE(menu_item()->isEnabled());
}

}  // namespace
