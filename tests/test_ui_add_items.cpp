// The Add Items dialog on the offscreen platform, with the main window, the Qt ports, the
// reference vendor service and a real sql.db.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "acquire/load_run.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "net/socket_pool.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/recording_ports.h"
#include "support/service_window_fixture.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "ui/add_items_dialog.h"
#include "ui/item_list_view.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_ports.h"

namespace {

// Runs the dialog against the local service by acting from inside its modal loop: open_with queues
// the test's lambda, then blocks in add_items_dialog_open until the dialog closes. A broken
// catalogue entry makes a load fail midway and ask a yes, no or cancel question; the answer hook
// is then the place where a test inspects or presses things in a dialog that is loading. The ids
// typed into the edit field match the items/ID.json files written before the opening. Most results
// are checked once open_with has returned.
constexpr int GIVE_UP_MS = 20000;

// The pace estimate's clock: 1.5 seconds on at every reading.
constexpr int64_t TICK_MS = 1500;
// Atomic because the loader's readings may come from another thread than the test's.
std::atomic<int64_t> ticks{0};
int64_t ticking_clock() {
    // Post-increment: from zero, the readings are 0, 1500, 3000 ms and so on.
    return ticks++ * TICK_MS;
}

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_add_items";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

struct dialog_fixture : service_window_fixture {
    void SetUp() override {
        qt_app();
        service_window_fixture::SetUp();
    }

    QWidget* dialog() { return add_items_dialog_window(); }
    QPlainTextEdit* edit() { return dialog()->findChild<QPlainTextEdit*>(); }
    // Found by type, not by caption, so it is the same button whether it offers to add or to stop.
    QPushButton* button() { return dialog()->findChild<QPushButton*>(); }

    // Opens the dialog and runs `inside` once its loop runs; a stuck dialog is closed after
    // GIVE_UP_MS and fails the test.
    void open_with(const std::function<void()>& inside) {
        bool gave_up = false;
        QTimer::singleShot(0, [&] { inside(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gave_up = true;
            (void)space->load().request_stop();
            dialog()->hide();
            add_items_dialog_end();
        });
        guard.start(GIVE_UP_MS);
        add_items_dialog_open(window.get(), *space);
        EXPECT_FALSE(gave_up) << "the dialog did not close";
    }
};

TEST_F(dialog_fixture, every_opening_shows_an_empty_dialog_over_a_disabled_owner) {
    open_with([&] {
        EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("添加宝贝"));
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_FALSE(window->isEnabled());
        // Ten line breaks, which the editor shows as eleven empty lines.
        EXPECT_EQ(edit()->toPlainText(), QString(QStringLiteral("\n")).repeated(10));
        EXPECT_EQ(button()->text(), QStringLiteral("添加到宝贝列表"));
        edit()->setPlainText(QStringLiteral("some text that must not survive"));
        QTest::keyClick(edit(), Qt::Key_Escape);  // closes it as the close box would
    });
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(dialog()->isVisible());

    open_with([&] {
        EXPECT_EQ(edit()->toPlainText(), QString(QStringLiteral("\n")).repeated(10));
        dialog()->close();
    });
}

TEST_F(dialog_fixture, refused_texts_warn_and_keep_the_dialog_open) {
    open_with([&] {
        // White space alone counts as no address and gets a warning of its own.
        edit()->setPlainText(QStringLiteral("  \n\n\t"));
        button()->click();
        // Path and id look right but the host does not, so this warning asks for a correct
        // address. The text stays in the field for the user to mend.
        edit()->setPlainText(QStringLiteral("https://item.jd.com/item.htm?id=1"));
        button()->click();
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_EQ(edit()->toPlainText(), QStringLiteral("https://item.jd.com/item.htm?id=1"));
        dialog()->close();
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].icon, box_icon::warning);
    EXPECT_EQ(boxes[0].text, QStringLiteral("请输入宝贝地址"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("请输入正确的宝贝地址"));
    EXPECT_EQ(window->list()->row_total(), 0);
}

TEST_F(dialog_fixture, adding_fills_the_list_and_closes_the_dialog) {
    catalogue.write("items/31.json", plain_item_json("31", "第一件"));
    catalogue.write("items/32.json", plain_item_json("32", "第二件"));
    bool close_ignored = false;
    open_with([&] {
        // Both hosts must be accepted, and the rows must follow the order in which the addresses
        // were typed.
        edit()->setPlainText(
            QStringLiteral("https://item.taobao.com/item.htm?id=31\n"
                           "https://detail.tmall.com/item.htm?id=32"));
        button()->click();
        EXPECT_EQ(button()->text(), QStringLiteral("停止"));
        dialog()->close();  // the close box does nothing while the worker runs
        close_ignored = dialog()->isVisible();
    });
    EXPECT_TRUE(close_ignored);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{gbk("第一件"), gbk("第二件")}));
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(dialog_fixture, stop_ends_the_run_after_the_item_in_hand) {
    // The first item fails; while its question is open the user presses stop.
    catalogue.write("items/41.json", "<html>");
    // A good item, so its absence from the list is due to the stop and not to a second failure.
    catalogue.write("items/42.json", plain_item_json("42", "不会加载"));
    bool stop_disabled = false;
    answer = [&](const box_request& request) {
        if (request.buttons != box_buttons::yes_no_cancel) return int(ANSWER_OK);
        button()->click();
        stop_disabled = !button()->isEnabled();
        // No skips the failed item and would go on with 42; it is the stop request that ends the
        // run.
        return int(ANSWER_NO);
    };
    open_with([&] {
        edit()->setPlainText(
            QStringLiteral("https://item.taobao.com/item.htm?id=41 "
                           "https://item.taobao.com/item.htm?id=42"));
        button()->click();
    });
    EXPECT_TRUE(stop_disabled);
    EXPECT_EQ(window->list()->row_total(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].buttons, box_buttons::yes_no_cancel);
}

// The pace goes to a status part of its own, shown only while a load runs; part 1 keeps the
// loader's position; part 0 counts the rows as they come.
TEST_F(dialog_fixture, the_pace_shows_in_its_own_status_part_while_items_load) {
    catalogue.write("items/71.json", plain_item_json("71", "第一件"));
    catalogue.write("items/72.json", "<html>");  // fails: the worker asks, mid-run
    catalogue.write("items/73.json", plain_item_json("73", "第三件"));
    ticks = 0;
    item_loader_set_clock(ticking_clock);
    auto shown_parts = [&] {
        int shown = 0;
        for (QLabel* label : window->statusBar()->findChildren<QLabel*>())
            shown += !label->isHidden();
        return shown;
    };
    const int parts_before = shown_parts();
    QString pace_asked, position_asked, count_asked;
    int parts_asked = 0;
    answer = [&](const box_request& request) {
        if (request.buttons != box_buttons::yes_no_cancel) return int(ANSWER_OK);
        pace_asked = window->status_text(STATUS_PART_PACE);
        count_asked = window->status_text(0);
        position_asked = window->status_text(1);
        parts_asked = shown_parts();
        return int(ANSWER_NO);  // skip it
    };
    open_with([&] {
        edit()->setPlainText(
            QStringLiteral("https://item.taobao.com/item.htm?id=71\n"
                           "https://item.taobao.com/item.htm?id=72\n"
                           "https://item.taobao.com/item.htm?id=73"));
        button()->click();
    });
    item_loader_set_clock(nullptr);
    // Read at the start, then before each item: one item took 3 s, two are left.
    EXPECT_EQ(pace_asked, QStringLiteral("正在加载 2 / 3, 预计还需 6 秒"));
    EXPECT_EQ(position_asked, QStringLiteral("添加宝贝: 2/3..."));
    EXPECT_EQ(parts_asked, parts_before + 1);
    EXPECT_EQ(count_asked, QStringLiteral("1 个宝贝"));
    EXPECT_EQ(window->status_text(0), QStringLiteral("2 个宝贝"));
    EXPECT_EQ(window->status_text(STATUS_PART_PACE), QString());
    EXPECT_EQ(shown_parts(), parts_before);
    EXPECT_EQ(listed_titles(), (std::vector<std::string>{gbk("第一件"), gbk("第三件")}));
}

// The dialog is a transient dialog of the main window with a title bar and a close box only; the
// main window refuses to close under it, open or loading; the close box is greyed while it loads.
TEST_F(dialog_fixture, main_window_refuses_to_close_under_the_dialog_even_while_it_loads) {
    catalogue.write("items/61.json", "<html>");  // fails: the worker asks, still loading
    window->show();
    bool asked_while_loading = false;
    answer = [&](const box_request& request) {
        if (request.buttons != box_buttons::yes_no_cancel) return int(ANSWER_OK);
        asked_while_loading = true;
        EXPECT_FALSE(dialog()->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(dialog()->close());
        QTest::keyClick(edit(), Qt::Key_Escape);
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(dialog()->isVisible());
        return int(ANSWER_CANCEL);  // stop the run
    };
    open_with([&] {
        EXPECT_EQ(window.get(), dialog()->parentWidget());
        EXPECT_EQ(Qt::Dialog, dialog()->windowType());
        EXPECT_EQ(window->windowHandle(), dialog()->windowHandle()->transientParent());
        Qt::WindowFlags flags = dialog()->windowHandle()->flags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        edit()->setPlainText(QStringLiteral("https://item.taobao.com/item.htm?id=61"));
        button()->click();
    });
    EXPECT_TRUE(asked_while_loading);
    EXPECT_TRUE(exit_codes.empty()) << "the main window closed and ended the program";
    EXPECT_TRUE(dialog()->windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(dialog_fixture, the_workers_question_stands_over_the_dialog_that_started_it) {
    catalogue.write("items/51.json", "<html>");  // fails: the worker asks
    set_message_box_hook({});                    // a real box, answered below
    window->show();
    QWidget* parent = nullptr;
    QWindow* transient_parent = nullptr;
    QTimer poll;
    // The box runs an event loop of its own in which this timer goes on ticking, so the timer can
    // play the user.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The active modal widget may be something other than a message box; the cast then gives
        // null and the poll goes on.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll.stop();
        // Both parents are read before the click, as the box may be gone once it has been
        // answered.
        parent = box->parentWidget();
        transient_parent = box->windowHandle()->transientParent();
        box->button(QMessageBox::Cancel)->click();  // stops the run
    });
    poll.start(1);
    open_with([&] {
        edit()->setPlainText(QStringLiteral("https://item.taobao.com/item.htm?id=51"));
        button()->click();
    });
    // Closing hides the dialog without destroying it, so its pointers can still be compared here.
    EXPECT_EQ(parent, dialog());
    EXPECT_EQ(transient_parent, dialog()->windowHandle());
}

}  // namespace
