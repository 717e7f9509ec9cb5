// The "编辑宝贝" dialog on the offscreen platform, over the main window with its Qt ports, a
// real sql.db and the reference vendor service: opened by F2 and the list's context menu, the
// title counter, saving and discarding, and adding an edited item again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/export_fixture.h"
#include "support/service_window_fixture.h"
#include "ui/add_items_dialog.h"
#include "ui/edit_item_dialog.h"
#include "ui/log_box.h"

namespace {

// Upper bound for a dialog loop that does not end by itself. Both guards in these tests use it,
// and reaching it counts as a failure.
constexpr int GIVE_UP_MS = 20000;

// Makes the one QApplication of the process on the first call and hands back the same one
// afterwards. The arguments are static because Qt keeps references to argc and argv for as long as
// the application object lives.
QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_edit_item";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Two SKUs, written as price:quantity::property:value and ended by a semicolon. The quantities 10
// and 20 add up to the 30 in the cached row, and the lower price is the row's 89.00, so the item
// is consistent before a test changes it.
const char* const SKU_TEXT = "99.00:10::1627207:28341;89.00:20::1627207:28342;";

struct edit_dialog_fixture : service_window_fixture {
    void SetUp() override {
        // Comes before the base set-up because no widget may be built before a QApplication
        // exists.
        qt_app();
        service_window_fixture::SetUp();
        window->restore_list();  // list changes are kept from here on
    }

    // A cached item (atTime `at_time`) shown in the list as its current row.
    void list_item(const std::string& id, const std::string& title, long long at_time) {
        std::string error;
        // A failed ASSERT leaves just this helper, not the test that called it; the test runs on
        // without the row.
        ASSERT_EQ(put_cache_row(data.path,
                                {{"num_id", id},
                                 {"title", title},
                                 {"price", "89.00"},
                                 {"num", "30"},
                                 {"props_name",
                                  "1627207:28341:颜色分类:黑色;1627207:28342:"
                                  "颜色分类:白色"},
                                 {"skuProps", SKU_TEXT},
                                 {"atTime", std::to_string(at_time)}},
                                &error),
                  1)
            << error;
        // The list takes its title through gbk(), while the cache row above is given the text as
        // it stands. Checks on row titles therefore convert back with utf8().
        add_row(id.c_str(), gbk(title.c_str()).c_str(), "89.00");
        // The new row is the last one, so its index is the row total less one. F2 names no item,
        // so the current cell has to point at the one meant.
        window->list()->setCurrentCell(window->list()->row_total() - 1, 0);
    }

    // Asked for afresh at each use and may be null, which open_with's guard allows for. The tests
    // also use it after the dialog has closed, so the window must outlive its closing.
    QWidget* dialog() { return edit_item_dialog_window(); }
    template <class T>
    T* field(const char* name) {
        // Looks the widget up by object name and type. A mismatch in either gives null, which the
        // callers do not test for, so renaming a widget in the dialog means changing the name here
        // too.
        return dialog()->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* title() { return field<QLineEdit>("title"); }
    QLabel* counter() { return field<QLabel>("title_bytes"); }
    QTableWidget* skus() { return field<QTableWidget>("skus"); }
    // Reads the stored value from the database rather than from a widget, so it shows what was
    // really saved. An item without a saved edit gives an empty text for "edited".
    std::string column(const char* name, const char* id = "1001") {
        return utf8(cache_query(
            data.path, std::string("select ") + name + " from cache where num_id='" + id + "'"));
    }
    std::string log_text() { return window->log()->toPlainText().toStdString(); }

    // Runs `open`, which opens the dialog, with `inside` run once its loop runs; a stuck dialog
    // is hidden after GIVE_UP_MS and fails the test.
    void open_with(const std::function<void()>& open, const std::function<void()>& inside) {
        bool gave_up = false;
        // Queued before open() because that call blocks until the dialog closes; the zero timer
        // then fires inside the dialog's own loop. An ASSERT that fails in `inside` leaves the
        // dialog open, and the guard below ends it.
        QTimer::singleShot(0, [&] { inside(); });
        // Being local, the guard is destroyed on return and cannot fire into a later dialog.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gave_up = true;
            if (dialog()) dialog()->close();
        });
        guard.start(GIVE_UP_MS);
        open();
        EXPECT_FALSE(gave_up) << "the dialog did not close";
    }
    // Returns once the dialog has closed, since the key press is handled within this call.
    void press_f2() { QTest::keyClick(window->list(), Qt::Key_F2); }
};

TEST_F(edit_dialog_fixture, f2_opens_the_dialog_the_counter_follows_and_ok_saves) {
    list_item("1001", "Red 连衣裙", 1);
    window->save_list();  // the list as it was, kept
    // Set from inside the dialog's loop and checked again afterwards, so that a dialog which did
    // not open fails the test instead of skipping the checks in the lambda.
    bool visible = false;
    open_with([&] { press_f2(); },
              [&] {
                  visible = dialog() && dialog()->isVisible();
                  ASSERT_TRUE(visible);
                  EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("编辑宝贝"));
                  EXPECT_FALSE(window->isEnabled());
                  EXPECT_EQ(dialog()->windowHandle()->transientParent(), window->windowHandle());
                  EXPECT_EQ(title()->text(), QStringLiteral("Red 连衣裙"));
                  // Counted in GBK: "Red " is 4 bytes and the three Chinese characters are 2 each,
                  // 10 in all.
                  EXPECT_EQ(counter()->text(), QStringLiteral("10 / 60 字节"));
                  EXPECT_EQ(field<QLineEdit>("price")->text(), QStringLiteral("89.00"));
                  EXPECT_TRUE(field<QLineEdit>("num")->isReadOnly());  // the SKUs' sum
                  ASSERT_EQ(skus()->rowCount(), 2);
                  // Row 1 is the second SKU, 1627207:28342, whose name comes from props_name.
                  // Column 0 is that name and is fixed; columns 1 and 2 are price and quantity.
                  EXPECT_EQ(skus()->item(1, 0)->text(), QStringLiteral("颜色分类:白色"));
                  EXPECT_FALSE(skus()->item(1, 0)->flags().testFlag(Qt::ItemIsEditable));
                  EXPECT_TRUE(skus()->item(1, 1)->flags().testFlag(Qt::ItemIsEditable));

                  // 59 letters and a Chinese character: 61 bytes, warned and refused.
                  title()->setText(QString(59, QLatin1Char('a')) + QStringLiteral("中"));
                  EXPECT_EQ(counter()->text(), QStringLiteral("61 / 60 字节，超出 1 字节"));
                  EXPECT_TRUE(counter()->styleSheet().contains(QStringLiteral("#c00000")));
                  field<QPushButton>("ok")->click();
                  EXPECT_TRUE(dialog()->isVisible());
                  // The first backspace removes the Chinese character (59 bytes), the second a
                  // letter (58). Putting the character back gives exactly 60, which is still
                  // within the limit.
                  title()->backspace();
                  title()->backspace();
                  title()->insert(QStringLiteral("中"));
                  EXPECT_EQ(counter()->text(), QStringLiteral("60 / 60 字节"));
                  EXPECT_FALSE(counter()->styleSheet().contains(QStringLiteral("#c00000")));
                  title()->setText(QStringLiteral("夏季长裙"));
                  field<QLineEdit>("price")->setText(QStringLiteral("50"));
                  skus()->item(1, 1)->setText(QStringLiteral("60.00"));
                  skus()->item(1, 2)->setText(QStringLiteral("5"));
                  // 10 from the untouched first SKU and 5 from the second.
                  EXPECT_EQ(field<QLineEdit>("num")->text(), QStringLiteral("15"));
                  // Below its SKUs' prices: refused, the dialog stays.
                  field<QPushButton>("ok")->click();
                  EXPECT_TRUE(dialog()->isVisible());
                  // Equal to the lowest SKU price, so this also shows that the ends of the allowed
                  // range are accepted.
                  field<QLineEdit>("price")->setText(QStringLiteral("60"));
                  field<QPushButton>("ok")->click();
              });
    ASSERT_TRUE(visible);
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(window->isEnabled());
    // One box for each refusal, in order; the successful save shows none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, dialog());
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("宝贝标题超过 60 字节（现有 61 字节），请删短后再保存"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("宝贝价格 50.00 不在规格价格 60.00 到 99.00 之间"));

    EXPECT_EQ(column("title"), "夏季长裙");
    EXPECT_EQ(column("price"), "60");
    EXPECT_EQ(column("num"), "15");
    // Just the second entry changes; the first keeps its price, quantity and place.
    EXPECT_EQ(column("skuProps"), "99.00:10::1627207:28341;60.00:5::1627207:28342;");
    EXPECT_EQ(column("edited"), "1");
    // The list shows the edit at once, and keeps it.
    EXPECT_EQ(window->list()->item(0, 0)->text(), QStringLiteral("夏季长裙"));
    EXPECT_EQ(window->list()->item(0, 1)->text(), QStringLiteral("60"));
    // The cell's text and the row's own record are separate, and both must carry the new title.
    EXPECT_EQ(utf8(window->list()->row_at(0).title), "夏季长裙");
    EXPECT_NE(log_text().find(" 已保存宝贝 1001 的修改：夏季长裙，价格 60，数量 15"),
              std::string::npos)
        << log_text();
    window->save_list();  // what the timer does a moment later
    std::vector<kept_item> kept;
    ASSERT_EQ(store_list_load(space->items(), &kept), 1);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(utf8(kept[0].title), "夏季长裙");
    EXPECT_EQ(kept[0].price, "60");
}

TEST_F(edit_dialog_fixture, escape_and_cancel_discard_the_edit) {
    list_item("1001", "Red 连衣裙", 1);
    // The lambdas look up their widgets when called, by which time the dialog is open.
    const std::function<void()> ways_out[] = {
        [&] { QTest::keyClick(title(), Qt::Key_Escape); },
        [&] { field<QPushButton>("cancel")->click(); },
    };
    for (const auto& leave : ways_out) {
        open_with([&] { press_f2(); },
                  [&] {
                      ASSERT_TRUE(dialog()->isVisible());
                      EXPECT_EQ(title()->text(), QStringLiteral("Red 连衣裙"));  // filled anew
                      title()->setText(QStringLiteral("不要保存"));
                      field<QLineEdit>("price")->setText(QStringLiteral("1.00"));
                      // Comes last, as it closes the dialog.
                      leave();
                  });
        EXPECT_FALSE(dialog()->isVisible());
        EXPECT_TRUE(window->isEnabled());
    }
    EXPECT_EQ(column("title"), "Red 连衣裙");
    EXPECT_EQ(column("price"), "89.00");
    EXPECT_EQ(column("edited"), "");
    EXPECT_EQ(window->list()->item(0, 0)->text(), QStringLiteral("Red 连衣裙"));
    EXPECT_EQ(log_text().find("已保存"), std::string::npos);
}

TEST_F(edit_dialog_fixture, the_context_menu_offers_the_edit_first) {
    list_item("1001", "Red 连衣裙", 1);
    QString first;
    bool enabled = false, opened = false;
    QTimer poll;
    // The menu holds up the emit below until it closes, so a timer has to find it from within its
    // loop. Rounds before the popup appears do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        // Stopped first because open_with runs another event loop, in which the timer would fire
        // again.
        poll.stop();
        QAction* edit = menu->actions().value(0);
        first = edit ? edit->text() : QString();
        enabled = edit && edit->isEnabled();
        // The text and state are read before closing. The action is then triggered by hand, so the
        // dialog opens with the menu out of the way.
        menu->close();
        if (!enabled) return;
        open_with([&] { edit->trigger(); },
                  [&] {
                      opened = dialog()->isVisible();
                      dialog()->close();
                  });
    });
    poll.start(1);
    emit window->list()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(first, QStringLiteral("编辑宝贝..."));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(opened);
}

TEST_F(edit_dialog_fixture, adding_an_edited_item_again_asks_over_the_add_dialog) {
    catalogue.write("items/1001.json", plain_item_json("1001", "服务上的标题"));
    list_item("1001", "Red 连衣裙", 1);  // long stale
    std::string error;
    // Writes the edit straight to the store, without the edit dialog. The title now differs from
    // the service's, so the list shows later which of the two was used.
    ASSERT_EQ(
        store_write_edit(space->items(), "1001", gbk("改过的标题"), "8.80", "30", SKU_TEXT, &error),
        1);
    // Empties the list but leaves the stored edit, so adding the item meets the edit and not a row
    // already listed.
    clear_rows();

    // The order matters: "no" keeps the edit, so there is still one to ask about in the second
    // round, whereas "yes" reloads the item and clears its edited mark.
    for (int answer_now : {int(ANSWER_NO), int(ANSWER_YES)}) {
        SCOPED_TRACE(answer_now);
        boxes.clear();
        // Plain OK boxes are answered with OK; a question gets this round's answer.
        answer = [&](const box_request& request) {
            return request.buttons == box_buttons::ok ? int(ANSWER_OK) : answer_now;
        };
        bool gave_up = false;
        // Arranged as in open_with, but for the add dialog, since the guard there closes the edit
        // dialog.
        QTimer::singleShot(0, [&] {
            add_items_dialog_window()->findChild<QPlainTextEdit*>()->setPlainText(
                QStringLiteral("https://item.taobao.com/item.htm?id=1001"));
            // No name is given, so this clicks the first push button found in the dialog; the
            // order of its buttons matters here.
            add_items_dialog_window()->findChild<QPushButton*>()->click();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            gave_up = true;
            add_items_dialog_window()->hide();
        });
        guard.start(GIVE_UP_MS);
        // Blocks until the dialog is closed, so the boxes and the list can be checked straight
        // after.
        add_items_dialog_open(window.get(), *space);
        ASSERT_FALSE(gave_up);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("询问"));
        EXPECT_EQ(boxes[0].owner, add_items_dialog_window());
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("宝贝 1001 (改过的标题) 已编辑过")));
        ASSERT_EQ(window->list()->row_total(), 1);
        if (answer_now == ANSWER_NO) {
            EXPECT_EQ(utf8(window->list()->row_at(0).title), "改过的标题");
            EXPECT_EQ(store_item_edited(space->items(), "1001"), 1);
            EXPECT_NE(log_text().find("宝贝 1001 已编辑过，保留修改，未重新加载"),
                      std::string::npos);
        } else {
            EXPECT_EQ(utf8(window->list()->row_at(0).title), "服务上的标题");
            EXPECT_EQ(store_item_edited(space->items(), "1001"), 0);
        }
        // Leaves the list empty again, so the next round also expects exactly one row.
        clear_rows();
    }
}

}  // namespace
