// The main window on the offscreen platform: enabling rules, keys, the log box, the address
// export, closing, the modal-window pattern and the Qt ports' thread hand-over.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/main_controls.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/bounded_wait.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "ui/desktop_integration.h"
#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/qt_ports.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"
#include "util/clock.h"
#include "util/log_file.h"
#include "workspace/workspace.h"

namespace {

// Checks the main window and its helpers with everything outside the process pinned down: a
// constant clock, message boxes answered and recorded by a hook, and the end of the program
// recorded instead of carried out. Rows go into the workspace's list and reach the table through
// catch_up or the event loop, and export states are set by hand on the export control, so no
// export has to run. Where a call blocks in its own event loop, the steps to take inside it are
// queued on a zero timer beforehand. The time zone is set to UTC before the application exists, so
// that log stamps come out the same on each machine. The tests of the program's real end run in
// child processes.
QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_main_window";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("TZ", "UTC", 1);
        return new QApplication(argc, argv);
    }();
    return app;
}

// 12 × 3600 + 34 × 60 + 56 = 45296. A constant time lets the tests compare whole log texts, stamps
// included.
time_t fixed_time() {
    return 45296;
}  // 12:34:56 UTC

// A fresh main window with `rows` rows; every box answered by the hook and recorded.
struct window_fixture : ::testing::Test {
    // The requests in the order they were made; tests clear it between steps when they count
    // boxes.
    std::vector<box_request> boxes;
    std::vector<int> exit_codes;  // ends of the program asked for
    // Declared in the order they are made, since the window refers to the workspace and to the
    // ports.
    std::unique_ptr<qt_ports> front;
    std::unique_ptr<workspace> space;
    std::unique_ptr<main_window> window;

    // Clock and hooks are in place before the window is made, so whatever it asks for or logs from
    // then on is caught.
    void SetUp() override {
        qt_app();
        clock_set_source(fixed_time);
        // Plain notices get OK and each question gets No, which is the answer the worker test
        // expects back.
        set_message_box_hook([this](const box_request& request) {
            boxes.push_back(request);
            return request.buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO;
        });
        // Without this hook, closing the window would end the test process itself.
        set_end_program_hook([this](int code) { exit_codes.push_back(code); });
        make_window();
    }
    void TearDown() override {
        // The window goes while the hooks still stand, so a request made during its destruction
        // would still be recorded.
        drop_window();
        set_message_box_hook({});
        set_end_program_hook({});
        clock_set_source(nullptr);
    }
    // Takes things down in reverse order of use: window, workspace, log route, then the ports the
    // route pointed to. Resetting an empty pointer does nothing, so the first make_window may call
    // this too.
    void drop_window() {
        window.reset();
        space.reset();
        route_log_lines(nullptr);
        front.reset();
    }
    // A fresh window over a fresh workspace (its store opened in `data` when given), as a start
    // of the program makes it.
    void make_window(const std::string& data = "") {
        // The old set goes before the new one is built, so two windows never share the log route
        // or an open store folder.
        drop_window();
        front = std::make_unique<qt_ports>();
        space = std::make_unique<workspace>(front->all());
        route_log_lines(front.get());
        if (!data.empty()) {
            // The store is opened before the window exists, so restore_list and save_list have it
            // from the start.
            ASSERT_EQ(space->items().open(data), 1);
        }
        window = std::make_unique<main_window>(*space, *front);
        front->set_main_window(window.get());
    }
    // catch_up makes the table show the row at once, without waiting for the event loop. The row
    // count text and the buttons are not refreshed here; add_rows does that.
    void add_row(const std::string& id, const std::string& title, const std::string& price) {
        space->list().append(make_list_item(id, title, price));
        window->list()->catch_up();
    }
    // Walks the window's export through allowed moves to `state` (idle, running or paused).
    void set_export_state(export_state state) {
        export_control& control = space->export_control_state();
        // Going back to idle first gives start() the same starting point whatever state the test
        // was in. The controls are not refreshed here, so a test that looks at them calls
        // update_main_controls itself.
        control.end();
        if (state != export_state::idle) {
            ASSERT_TRUE(control.start());
        }
        if (state == export_state::paused) {
            ASSERT_TRUE(control.pause());
        }
    }
    // Makes ids 1001, 1002 and so on with the same title and price, so tests tell rows apart by
    // id: row 0 is 1001.
    void add_rows(int n) {
        for (int i = 1; i <= n; i++) {
            std::string id = std::to_string(1000 + i);
            add_row(id.c_str(), "title", "9.90");
        }
        window->show_row_count();
        window->update_main_controls();
    }
    // Replaces the selection. Each row is added through the selection model, so rows with gaps
    // between them can be selected, and even rows the filter hides.
    void select_rows(std::initializer_list<int> rows) {
        window->list()->clearSelection();
        for (int r : rows)
            window->list()->selectionModel()->select(
                window->list()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool enabled(control_id id) { return window->control(id)->isEnabled(); }
    // A click on the head of `column`, as the mouse makes it.
    void click_head(int column) {
        // The header receives the mouse on its viewport. The point lies five pixels inside the
        // section, wherever the list is scrolled sideways.
        QHeaderView* head = window->list()->horizontalHeader();
        QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(head->sectionViewportPosition(column) + 5, 5));
    }
    std::string log_text() { return window->log()->toPlainText().toStdString(); }
};

// One state of the list with the controls expected to be enabled in it; with_rows stands for the
// three commands that need rows but no selection.
struct rule_case {
    const char* name;
    int rows;
    std::vector<int> selected;
    bool select_all, invert, remove, with_rows;
    const char* selection_text;
};

TEST_F(window_fixture, enabling_rules_follow_rows_and_selection) {
    // The last two rows show the edges: with one of three rows selected everything applies, while
    // with all three selected there is nothing left for select all, yet invert and delete still
    // work.
    const rule_case cases[] = {
        {"empty list", 0, {}, false, false, false, false, ""},
        {"three rows, none selected", 3, {}, true, false, false, true, ""},
        {"three rows, one selected", 3, {1}, true, true, true, true, "选中 1 个宝贝"},
        {"three rows, all selected", 3, {0, 1, 2}, false, true, true, true, "选中 3 个宝贝"},
    };
    for (const rule_case& c : cases) {
        // A new window for each case, so neither rows nor a selection carry over.
        make_window();
        add_rows(c.rows);
        window->list()->clearSelection();
        for (int r : c.selected)
            window->list()->selectionModel()->select(
                window->list()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(enabled(control_id::add_items));
        EXPECT_TRUE(enabled(control_id::add_category));
        EXPECT_EQ(c.select_all, enabled(control_id::select_all));
        EXPECT_EQ(c.invert, enabled(control_id::invert_selection));
        EXPECT_EQ(c.remove, enabled(control_id::delete_selected));
        for (control_id id :
             {control_id::export_addresses, control_id::clear_items, control_id::generate_package})
            EXPECT_EQ(c.with_rows, enabled(id));
        EXPECT_TRUE(enabled(control_id::option_sku_images));
        // Status part 1 holds the selection text, which is empty when nothing is selected; part 0
        // holds the row count.
        EXPECT_EQ(c.selection_text, window->status_text(1).toStdString());
        EXPECT_EQ(std::to_string(c.rows) + " 个宝贝", window->status_text(0).toStdString());
    }
}

TEST_F(window_fixture, running_export_disables_commands_and_pause_keeps_them) {
    add_rows(3);
    select_rows({0});
    // Changing the state alone is not relied on to grey the buttons; update_main_controls on the
    // next line applies it.
    set_export_state(export_state::running);
    window->update_main_controls();
    for (control_id id : {control_id::add_items, control_id::select_all,
                          control_id::delete_selected, control_id::generate_package,
                          control_id::option_properties, control_id::option_remove_links})
        EXPECT_FALSE(enabled(id));
    // Paused: the controls keep their states while the selection text still follows.
    set_export_state(export_state::paused);
    // Two of three rows are selected, which would enable select all in an idle window. It must
    // stay as the running export left it, while the text changes to 2.
    select_rows({0, 1});
    EXPECT_FALSE(enabled(control_id::select_all));
    EXPECT_EQ("选中 2 个宝贝", window->status_text(1).toStdString());
}

TEST_F(window_fixture, list_commands_select_invert_delete_and_clear) {
    add_rows(3);
    select_rows({1});
    // Row 1 was selected, so rows 0 and 2 are now, and deleting them leaves 1002 as the one row.
    window->invert_selection();
    EXPECT_EQ(2, window->list()->selected_count());
    EXPECT_EQ(0, window->list()->first_selected());
    window->delete_selected();
    ASSERT_EQ(1, window->list()->row_total());
    EXPECT_EQ("1002", window->list()->row_at(0).id);
    EXPECT_EQ("1 个宝贝", window->status_text(0).toStdString());

    // A selection covering the whole list takes the count to 0 and must also empty the selection
    // text and grey the clear button.
    window->select_all();
    window->delete_selected();  // every row selected: the list is cleared
    EXPECT_EQ(0, window->list()->row_total());
    EXPECT_EQ("0 个宝贝", window->status_text(0).toStdString());
    EXPECT_EQ("", window->status_text(1).toStdString());
    EXPECT_FALSE(enabled(control_id::clear_items));
}

TEST_F(window_fixture, ctrl_a_selects_every_row_and_delete_is_swallowed_during_an_export) {
    add_rows(3);
    QTest::keyClick(window->list(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(3, window->list()->selected_count());

    // Both states are tried, since a paused export still depends on its rows. The same key deletes
    // again once the state is idle.
    for (export_state state : {export_state::running, export_state::paused}) {
        set_export_state(state);
        select_rows({0});
        QTest::keyClick(window->list(), Qt::Key_Delete);
        EXPECT_EQ(3, window->list()->row_total()) << "state " << static_cast<int>(state);
    }
    set_export_state(export_state::idle);
    select_rows({0, 2});
    QTest::keyClick(window->list(), Qt::Key_Delete);
    ASSERT_EQ(1, window->list()->row_total());
    EXPECT_EQ("1002", window->list()->row_at(0).id);
}

// Without a mouse: every menu item has its letter (Alt and the letter triggers it), F10 opens
// the menu bar for the arrow keys, and Tab walks the list, the buttons, the options and the log
// in the order they stand, both ways, out of the list too.
TEST_F(window_fixture, the_keyboard_reaches_the_menus_and_every_control_in_order) {
    window->show();
    window->activateWindow();
    // Focus moves and shortcuts are only dependable in an active window, so the test waits for
    // activation before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    std::string texts;
    for (QAction* action : window->menuBar()->actions())
        texts += action->text().toStdString() + " ";
    // The letters after the ampersands must differ from each other, or Alt and a letter would not
    // pick a single item; the order matters too, as the arrow keys below count on it.
    EXPECT_EQ(texts,
              "快捷方式(&S) 导出规则(&R) 打开数据包(&O) 关于软件(&A) 官方网站(&W) 使用帮助(&H) "
              "宝贝来源(&I) 撤销删除(&U) ");

    window->list()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_EQ(window->menuBar()->activeAction(), window->menuBar()->actions().first());
    // Three steps to the right from item 0 reach item 3, the about command.
    for (int i = 0; i < 3; i++) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(window->menuBar()->activeAction(), window->menuBar()->actions().at(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(1u, boxes.size()) << "Enter on 关于软件";
    EXPECT_EQ("关于", boxes[0].title.toStdString());
    // The focus goes back to the list through the event loop, so pending events are handled before
    // it is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window->list()) << "the command leaves the bar";
    // The same round from the log, to show that the focus returns to where it came from and not
    // just to the list.
    window->log()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_EQ(QApplication::focusWidget(), window->menuBar());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->menuBar()->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window->log()) << "Escape leaves the bar";

    add_rows(3);
    // Tab skips disabled controls. One row out of three keeps select all enabled as well as the
    // commands that need a selection; selecting all three would drop select all from the walk.
    select_rows({0});  // every list command enabled
    // The expected order: the list, twelve controls and the log, fourteen stops in total.
    std::vector<QWidget*> order = {window->list()};
    for (control_id id :
         {control_id::add_items, control_id::add_category, control_id::select_all,
          control_id::invert_selection, control_id::delete_selected, control_id::export_addresses,
          control_id::clear_items, control_id::option_properties, control_id::option_sku_images,
          control_id::option_wireless_desc, control_id::option_remove_links,
          control_id::generate_package})
        order.push_back(window->control(id));
    order.push_back(window->log());
    // Notes the focused widget before each Tab. It runs one step more than there are stops, so
    // fifteen entries come out and the last must be the starting list again.
    auto walk = [&](Qt::KeyboardModifiers modifiers) {
        std::vector<QWidget*> met;
        window->list()->setFocus();
        for (size_t i = 0; i <= order.size(); i++) {
            met.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        }
        return met;
    };
    std::vector<QWidget*> forward = order;
    forward.push_back(window->list());
    EXPECT_EQ(walk(Qt::NoModifier), forward);
    // Backwards the walk starts at the list, goes to the log and then up through the controls to
    // the list: the reversed order with the list put in front.
    std::vector<QWidget*> back = {window->list()};
    back.insert(back.end(), order.rbegin(), order.rend());
    EXPECT_EQ(walk(Qt::ShiftModifier), back);

    // The filter box stands at the foot of the list: it comes right after it.
    window->show_filter();
    window->list()->setFocus();
    QTest::keyClick(window->list(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->filter_box());
    QTest::keyClick(window->filter_box(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->control(control_id::add_items));
    // Alt and a letter (last: the bar may stay lit for the arrow keys after it, as Qt does).
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("关于", boxes[1].title.toStdString());
}

TEST_F(window_fixture, removals_are_undone_newest_first_back_in_their_places) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    add_rows(5);
    // The ids in row order, as one text that shows both which rows are there and where.
    auto ids = [&] {
        std::string all;
        for (int r = 0; r < window->list()->row_total(); r++)
            all += std::string(window->list()->row_at(r).id) + " ";
        return all;
    };
    // The undo command is the last item of the menu bar; its caption is checked so that another
    // item put there is noticed.
    QAction* undo = window->menuBar()->actions().last();
    ASSERT_EQ("撤销删除(&U)", undo->text().toStdString());
    EXPECT_FALSE(undo->isEnabled());

    // Removes 1002 and 1004, then clear_items removes the other three: two separate steps to undo.
    select_rows({1, 3});
    QTest::keyClick(window->list(), Qt::Key_Delete);
    EXPECT_EQ("1001 1003 1005 ", ids());
    window->clear_items();
    EXPECT_EQ("", ids());
    EXPECT_EQ("12:34:56 已删除 2 个宝贝 (Ctrl+Z 撤销)\n12:34:56 已删除 3 个宝贝 (Ctrl+Z 撤销)\n",
              log_text());
    EXPECT_TRUE(undo->isEnabled());

    // Not while an export runs.
    set_export_state(export_state::running);
    window->update_main_controls();
    EXPECT_FALSE(undo->isEnabled());
    // Called directly, past the greyed menu item: the command itself must refuse during an export
    // as well.
    window->undo_removal();
    EXPECT_EQ("", ids());
    set_export_state(export_state::idle);
    window->update_main_controls();

    // The newest step is the clearing, so three rows return, while the two deleted earlier stay
    // away until the next undo.
    QTest::keyClick(window->list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("1001 1003 1005 ", ids());
    EXPECT_EQ("3 个宝贝", window->status_text(0).toStdString());
    undo->trigger();
    // 1002 and 1004 go back to rows 1 and 3, between their old neighbours, not to the end of the
    // list.
    EXPECT_EQ("1001 1002 1003 1004 1005 ", ids());
    EXPECT_EQ(2, window->list()->selected_count());  // the rows brought back
    EXPECT_EQ("title", window->list()->row_at(1).title);
    EXPECT_EQ("9.90", window->list()->row_at(3).price);
    // Both steps are used up, so the command is greyed again.
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(window_fixture, the_list_is_kept_in_sql_db_and_restored_after_a_restart) {
    temp_dir data;
    make_window(data.path);
    window->restore_list();
    EXPECT_EQ("", log_text());  // nothing kept: no line
    add_rows(4);
    select_rows({1});
    window->delete_selected();
    // Saves 1001, 1003 and 1004 right away. The changes after it are left for the window to save
    // by itself.
    window->save_list();  // what the timer does a moment later
    window->undo_removal();
    // After the undo, row 3 is 1004, so the list is now 1001, 1002 and 1003.
    select_rows({3});
    window->delete_selected();
    // Polls the store until the delayed save has arrived. The earlier save also held three rows,
    // so the count alone proves nothing; its third row was 1004, and 1003 in that place marks the
    // newer one.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        std::vector<kept_item> kept;
        return store_list_load(space->items(), &kept) == 1 && kept.size() == 3 &&
               kept[2].id == "1003";
    }));

    // The old workspace is dropped and the same folder opened again, so the rows can come from the
    // store alone.
    make_window(data.path);  // a restart
    window->restore_list();
    ASSERT_EQ(3, window->list()->row_total());
    for (int r = 0; r < 3; r++) EXPECT_EQ(std::to_string(1001 + r), window->list()->row_at(r).id);
    EXPECT_EQ("9.90", window->list()->row_at(2).price);
    EXPECT_EQ("12:34:56 已恢复 3 个宝贝\n", log_text());
    EXPECT_EQ("3 个宝贝", window->status_text(0).toStdString());
}

TEST_F(window_fixture, a_resized_window_grows_the_list_and_log_and_is_remembered) {
    temp_dir home;
    // The window's place is remembered under this folder, so the test neither reads nor changes
    // the user's own settings.
    setenv("XDG_CONFIG_HOME", home.path.c_str(), 1);
    // The designed size is set before make_resizable, as the later checks take it as the smallest
    // size and as the base for growth. The next run below repeats this order before restoring its
    // place.
    set_window_size(window.get(), 753, 605, false, window->progress());
    window->make_resizable();
    window->show();
    const QSize designed = window->size();
    auto geometry = [&](control_id id) { return window->control(id)->geometry(); };
    // The positions at the designed size; the expectations after each resize are worked out from
    // these.
    const QRect list = window->list()->geometry(), log = window->log()->geometry(),
                progress = window->progress()->geometry(), add = geometry(control_id::add_items),
                generate = geometry(control_id::generate_package),
                option = window->control(control_id::option_properties)->geometry();
    EXPECT_EQ(QRect(6, 10, 598, 264), list);
    EXPECT_EQ(QRect(6, 392, 733, 140), log);
    EXPECT_EQ(QRect(610, 10, 130, 25), add);
    EXPECT_EQ(QRect(610, 292, 130, 51), generate);

    // The 200 extra pixels of width go to the list, the log and the progress bar. The 301 of
    // height are split: the list grows by 150 to 414, and the log by 151 to 291, taking the odd
    // pixel.
    window->resize(designed + QSize(200, 301));
    EXPECT_EQ(QRect(6, 10, 798, 414), window->list()->geometry());
    EXPECT_EQ(QRect(6, 542, 933, 291), window->log()->geometry());
    // The progress bar lies below the list, so it moves down by the list's 150 pixels and widens
    // by 200.
    EXPECT_EQ(progress.translated(0, 150).adjusted(0, 0, 200, 0), window->progress()->geometry());
    EXPECT_EQ(add.translated(200, 0), geometry(control_id::add_items));
    // This button sits lower in the right-hand column, so it moves both right and down, while the
    // add button at the top just moves right.
    EXPECT_EQ(generate.translated(200, 150), geometry(control_id::generate_package));
    // The options keep their place and size.
    EXPECT_EQ(option, window->control(control_id::option_properties)->geometry());
    // A smaller size is asked for, but the window stops at the designed one and the layout returns
    // to it exactly.
    window->resize(designed - QSize(50, 50));  // the designed size is the smallest
    EXPECT_EQ(designed, window->size());
    EXPECT_EQ(list, window->list()->geometry());
    EXPECT_EQ(log, window->log()->geometry());

    window->resize(designed + QSize(120, 80));
    ASSERT_TRUE(remember_window_place(window.get()));
    make_window();  // the next run
    set_window_size(window.get(), 753, 605, false, window->progress());
    window->make_resizable();
    EXPECT_TRUE(restore_window_place(window.get()));
    window->show();
    EXPECT_EQ(designed + QSize(120, 80), window->size());
    // 598 + 120 = 718 wide, and 264 plus half of 80 = 304 high: the restored size has been laid
    // out, not just stored.
    EXPECT_EQ(QRect(6, 10, 718, 304), window->list()->geometry());
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(window_fixture, a_click_on_a_column_head_sorts_by_it_and_again_reverses) {
    window->show();
    // Prices chosen so that text order would put "9.90" last and number order puts it first.
    const char* rows[][3] = {{"1001", "b", "10"}, {"1002", "c", "9.90"}, {"1003", "a", "100"}};
    for (const auto& row : rows) add_row(row[0], row[1], row[2]);
    auto ids = [&] {
        std::string all;
        for (int r = 0; r < window->list()->row_total(); r++)
            all += std::string(window->list()->row_at(r).id) + " ";
        return all;
    };
    auto click = [&](int column) { click_head(column); };
    click(1);
    EXPECT_EQ("1002 1001 1003 ", ids());  // 9.90 < 10 < 100: numbers, not texts
    // The cell texts must have moved along with the rows behind them.
    EXPECT_EQ(QStringLiteral("9.90"), window->list()->item(0, 1)->text());
    EXPECT_EQ(QStringLiteral("c"), window->list()->item(0, 0)->text());
    click(1);
    EXPECT_EQ("1003 1001 1002 ", ids());
    // The titles a, b, c happen to give the order the list already has, so it is the second click,
    // which reverses it, that shows the title column sorts.
    click(0);
    EXPECT_EQ("1003 1001 1002 ", ids());  // a, b, c
    click(0);
    EXPECT_EQ("1002 1001 1003 ", ids());
    set_export_state(export_state::running);
    click(1);
    EXPECT_EQ("1002 1001 1003 ", ids()) << "not while an export runs";
    set_export_state(export_state::idle);
}

TEST_F(window_fixture, the_export_price_column_sorts_as_numbers_with_empty_prices_last) {
    window->show();
    // The settings belong to the process and not to the window, so they are put back to the
    // defaults further down.
    app_settings values = settings_defaults();
    values.price_factor = "2";
    settings_set(values);
    // Settings set from code do not reach the window by themselves here; this call computes the
    // column again.
    window->refresh_export_prices();
    const char* rows[][2] = {{"1001", "10"}, {"1002", "abc"}, {"1003", "9.90"}, {"1004", "100"}};
    for (const auto& row : rows) add_row(row[0], "t", row[1]);
    auto listed = [&] {
        std::string all;
        for (int r = 0; r < window->list()->row_total(); r++)
            all += std::string(window->list()->row_at(r).id) + ":" +
                   window->list()->item(r, EXPORT_PRICE_COLUMN)->text().toStdString() + " ";
        return all;
    };
    EXPECT_EQ("导出价格",
              window->list()->horizontalHeaderItem(EXPORT_PRICE_COLUMN)->text().toStdString());
    // Doubled prices; "abc" is no number, so 1002 gets an empty cell, and the rows stand in the
    // order they were added.
    EXPECT_EQ("1001:20.00 1002: 1003:19.80 1004:200.00 ", listed());
    QHeaderView* head = window->list()->horizontalHeader();
    auto click = [&](int column) { click_head(column); };
    click(EXPORT_PRICE_COLUMN);
    EXPECT_EQ("1003:19.80 1001:20.00 1004:200.00 1002: ", listed());
    click(EXPORT_PRICE_COLUMN);
    // The prices are reversed, but the row without one stays at the end in both directions.
    EXPECT_EQ("1004:200.00 1001:20.00 1003:19.80 1002: ", listed());
    click(2);  // the status column does not sort
    EXPECT_EQ("1004:200.00 1001:20.00 1003:19.80 1002: ", listed());
    // The four columns fit the designed list: no sideways scrolling.
    EXPECT_LE(head->length(), window->list()->viewport()->width() -
                                  window->list()->verticalScrollBar()->sizeHint().width());

    settings_set(settings_defaults());  // no rule: the column is empty
    window->refresh_export_prices();
    // Without a rule the cells are emptied, and the rows stay in the order the last sort gave
    // them.
    EXPECT_EQ("1004: 1001: 1003: 1002: ", listed());
}

// The arrow on the head shows an order only while it holds: new export prices undo a sort by
// them (not one by title), and a row added at the end, from a load's thread too, undoes any.
TEST_F(window_fixture, the_sort_arrow_goes_when_its_order_no_longer_holds) {
    window->show();
    app_settings values = settings_defaults();
    values.price_factor = "2";
    settings_set(values);
    window->refresh_export_prices();
    // Gives the ids 1030, 1010 and 1020, added out of price order.
    for (const char* price : {"30", "10", "20"}) add_row(std::string("10") + price, "t", price);
    QHeaderView* head = window->list()->horizontalHeader();
    auto click = [&](int column) { click_head(column); };
    auto arrow = [&] { return head->isSortIndicatorShown(); };
    click(EXPORT_PRICE_COLUMN);
    ASSERT_TRUE(arrow());
    EXPECT_EQ(EXPORT_PRICE_COLUMN, head->sortIndicatorSection());
    // Adding 5 turns 20, 40, 60 into 25, 45, 65. The order would still be right, yet the arrow
    // goes whenever the prices it sorted by are computed again.
    values.price_add = "5";
    settings_set(values);
    window->refresh_export_prices();
    EXPECT_FALSE(arrow()) << "the export prices were computed again";

    // A sort by title does not depend on the export prices, so the refresh that follows must leave
    // its arrow alone.
    click(0);
    ASSERT_TRUE(arrow());
    window->refresh_export_prices();
    EXPECT_TRUE(arrow()) << "the titles did not change";
    // Appends from another thread, as a load does. join() shows that the append is done, not that
    // the table has the row.
    std::thread load([&] { space->list().append(make_list_item("1040", "a", "40")); });
    load.join();
    // The row reaches the table through the GUI thread's event loop, so the wait keeps handling
    // events until the fourth row is there.
    ASSERT_TRUE(wait_until(
        [&] {
            QCoreApplication::processEvents();
            return window->list()->row_total() == 4;
        },
        "the loaded row to reach the table"));
    EXPECT_FALSE(arrow()) << "a row came at the end";
    settings_set(settings_defaults());
}

// Ctrl+F shows the filter box at the foot of the list; while it holds a text, select all,
// invert, delete, undo and both exports act on the shown rows; Escape clears and hides it.
TEST_F(window_fixture, the_title_filter_limits_the_commands_to_the_shown_rows) {
    // The export thread is never started: only the rows it was asked for are looked at.
    static std::vector<int> asked;
    // Stands in for starting the thread: it copies the requested rows and reports EAGAIN, so no
    // export begins. The lambda captures nothing and can use the list of rows because that is
    // static.
    space->set_thread_starter([](pthread_t*, void* (*)(void*), void* argument) {
        asked = static_cast<workspace*>(argument)->export_requested().places;
        return EAGAIN;
    });
    // Runs one export command and returns the rows it asked for. The list starts as {-1}, so a
    // command that never gets as far as the starter differs from one that asks with an empty list,
    // which means every row.
    auto chosen = [&](void (main_window::*command)()) {
        asked = {-1};
        (window.get()->*command)();
        boxes.clear();  // the thread that did not start
        exit_codes.clear();
        return asked;
    };
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const char* titles[] = {"Red dress", "blue shirt", "RED shoes", "green hat", "red hat"};
    for (int i = 0; i < 5; i++) add_row(std::to_string(1001 + i).c_str(), titles[i], "1");
    window->show_row_count();
    // The ids in list order, either of all rows or just of those the filter leaves visible.
    auto ids = [&](bool shown_only) {
        std::string all;
        for (int r = 0; r < window->list()->row_total(); r++)
            if (!shown_only || !window->list()->isRowHidden(r))
                all += std::string(window->list()->row_at(r).id) + " ";
        return all;
    };
    QLineEdit* filter = window->filter_box();
    EXPECT_TRUE(filter->isHidden());
    EXPECT_EQ(QRect(6, 10, 598, 264), window->list()->geometry());

    QTest::keyClick(window->list(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(filter->isHidden());
    EXPECT_TRUE(filter->hasFocus());
    EXPECT_EQ("筛选标题", filter->placeholderText().toStdString());
    // The list gives up 26 pixels at its foot: it now ends at 248, the box starts 4 below at 252
    // and ends at 274, where the list ended before.
    EXPECT_EQ(QRect(6, 10, 598, 238), window->list()->geometry());
    EXPECT_EQ(QRect(6, 252, 598, 22), filter->geometry());
    // Case is ignored: "Red dress", "RED shoes" and "red hat" stay, which are rows 0, 2 and 4.
    QTest::keyClicks(filter, "red");
    EXPECT_EQ("1001 1003 1005 ", ids(true));
    EXPECT_EQ("显示 3 / 5 个宝贝", window->status_text(0).toStdString());

    window->select_all();
    EXPECT_EQ(3, window->list()->selected_count());
    // The hidden row is not merely left out of the count, it is not selected at all.
    EXPECT_FALSE(window->list()->selectionModel()->isRowSelected(1, QModelIndex()));
    EXPECT_EQ("选中 3 个宝贝", window->status_text(1).toStdString());
    // Each shown row is selected, so there is nothing left to select although two rows are hidden.
    EXPECT_FALSE(enabled(control_id::select_all));

    select_rows({0, 1});  // 1002 is hidden: selected by hand, it still never counts
    EXPECT_EQ(1, window->list()->selected_count());
    EXPECT_EQ((std::vector<int>{0}), chosen(&main_window::export_selected));
    // With a filter set, export all names the shown rows one by one instead of passing an empty
    // list.
    EXPECT_EQ((std::vector<int>{0, 2, 4}), chosen(&main_window::export_all));
    // Of the shown rows 0, 2 and 4, row 0 was selected, so 2 and 4 are now. The next check but one
    // makes sure that hidden row 1 has lost its selection too.
    window->invert_selection();
    EXPECT_EQ((std::vector<int>{2, 4}), window->list()->acting_rows());
    EXPECT_EQ(2, static_cast<int>(window->list()->selectionModel()->selectedRows().size()));

    // Rows 1 and 3 are hidden, so 1001 alone is deleted and the log speaks of one item.
    select_rows({0, 1, 3});
    window->delete_selected();
    EXPECT_EQ("1002 1003 1004 1005 ", ids(false));
    EXPECT_EQ("显示 2 / 4 个宝贝", window->status_text(0).toStdString());
    EXPECT_NE(std::string::npos, log_text().find("已删除 1 个宝贝"));
    // The list is now 1002 to 1005, and these are the two shown rows. Selecting everything visible
    // must not be taken for the whole list, or the hidden rows would be cleared with them.
    select_rows({1, 3});  // every shown row: still not the hidden ones
    window->delete_selected();
    EXPECT_EQ("1002 1004 ", ids(false));
    // Two deletions, two undos; the returning rows are matched against the filter again.
    window->undo_removal();
    window->undo_removal();
    EXPECT_EQ("1001 1002 1003 1004 1005 ", ids(false));
    EXPECT_EQ("1001 1003 1005 ", ids(true));
    EXPECT_EQ("显示 3 / 5 个宝贝", window->status_text(0).toStdString());
    // Sorted while filtering: the rows move, the filter stays on the same titles.
    QHeaderView* head = window->list()->horizontalHeader();
    QTest::mouseClick(head->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(head->sectionViewportPosition(0) + 5, 5));
    EXPECT_EQ("1003 1001 1002 1004 1005 ", ids(false));  // RED shoes, Red dress, blue, ...
    EXPECT_EQ("1003 1001 1005 ", ids(true));

    // A filter that shows nothing exports nothing (no rows chosen would mean every row).
    filter->setText(QStringLiteral("purple"));
    EXPECT_EQ("显示 0 / 5 个宝贝", window->status_text(0).toStdString());
    EXPECT_FALSE(enabled(control_id::generate_package));
    EXPECT_TRUE(enabled(control_id::clear_items));  // it clears every row, shown or not
    // A marker that must survive: if the command reached the starter, it would be overwritten. An
    // empty list of shown rows would otherwise read as a request for every row.
    asked = {4};
    window->export_all();
    EXPECT_EQ((std::vector<int>{4}), asked);

    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->isHidden());
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ("1003 1001 1002 1004 1005 ", ids(true));
    EXPECT_EQ("5 个宝贝", window->status_text(0).toStdString());
    EXPECT_EQ(QRect(6, 10, 598, 264), window->list()->geometry());
    // With the filter gone the empty list is asked for again, the form that stands for the whole
    // list.
    EXPECT_EQ(std::vector<int>{}, chosen(&main_window::export_all));  // every row

    // The list's context menu shows it too.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(nullptr, menu);
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("筛选标题")) action->trigger();
        menu->close();
    });
    within("the list's context menu to close",
           [&] { emit window->list()->customContextMenuRequested(QPoint(5, 5)); });
    EXPECT_FALSE(filter->isHidden());
}

TEST_F(window_fixture, log_lines_carry_the_time_and_the_box_empties_near_its_limit) {
    window->status_log(QStringLiteral("第一行"));
    EXPECT_EQ("12:34:56 第一行\n", log_text());

    // 100 characters a line with stamp and CR LF; stop just below the emptying mark.
    QString filler(89, QLatin1Char('x'));
    while (window->log()->held() + 100 < LOG_BOX_LIMIT - LOG_BOX_SPARE) window->status_log(filler);
    int before = window->log()->held();
    // This line takes the box to the mark. It is still appended, because the length is checked
    // before a line is added, not after.
    window->status_log(filler);
    EXPECT_GT(window->log()->held(), before);  // still below the mark: appended
    ASSERT_GE(window->log()->held(), LOG_BOX_LIMIT - LOG_BOX_SPARE);
    // The box is at the mark now, so it is emptied first and this line stands alone.
    window->status_log(QStringLiteral("下一行"));
    EXPECT_EQ("12:34:56 下一行\n", log_text());
    // 9 characters of stamp and space, 3 of text and 2 for CR LF.
    EXPECT_EQ(14, window->log()->held());
}

TEST_F(window_fixture, the_log_file_holds_every_line_and_the_emptied_box_names_it) {
    temp_dir data;
    ASSERT_TRUE(log_file_start(data.path));
    const std::string file = log_file_path();
    QString filler(89, QLatin1Char('x'));
    int lines = 0;
    // One message of two lines: it gets a single stamp, and the CR LF inside it becomes a plain
    // line break in the file.
    window->status_log(QStringLiteral("第一行\r\n第二行"));
    while (window->log()->held() < LOG_BOX_LIMIT - LOG_BOX_SPARE) {
        window->status_log(filler);
        // Counted so that the expected file can be built with exactly as many filler lines.
        lines++;
    }
    window->status_log(QStringLiteral("下一行"));
    log_file_start(std::string());

    // The box has lost its old lines, so its first line now tells where they can still be read.
    EXPECT_EQ("12:34:56 日志过长，已清空 (完整日志: " + file + ")\n12:34:56 下一行\n", log_text());
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected = "12:34:56 第一行\n第二行\n";
    for (int i = 0; i < lines; i++) expected += "12:34:56 " + filler.toStdString() + "\n";
    expected += "12:34:56 下一行\n";
    // The file keeps what the box dropped, and the notice about the emptying does not appear in
    // it.
    EXPECT_EQ(expected, text.str());
}

TEST_F(window_fixture, control_bytes_of_a_log_line_are_shown_escaped) {
    // Escape and delete are shown as readable codes, so a title cannot hide or alter the line; the
    // tab is left as it is.
    front->log("\x1b[31mtitle\x7f\tend");
    EXPECT_EQ("12:34:56 \\x1b[31mtitle\\x7f\tend\n", log_text());
}

TEST_F(window_fixture, exported_address_file_holds_crlf_separated_addresses) {
    temp_dir dir;
    add_rows(2);
    // A name outside ASCII, to check that the path survives the way through QString to the file
    // system.
    std::string path = dir.file("地址.txt");
    EXPECT_EQ(1, window->export_addresses_to(QString::fromStdString(path)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string host = settings().MARKET_ITEM_HOST;
    // CR LF stands between the addresses and not after the last one; the host comes from the
    // settings in force.
    EXPECT_EQ("http://" + host + "/item.htm?id=1001\r\nhttp://" + host + "/item.htm?id=1002",
              bytes.str());
    EXPECT_NE(std::string::npos, log_text().find("宝贝地址已保存到 " + path));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(window_fixture, export_to_a_place_that_cannot_be_written_shows_fopen_error_only) {
    temp_dir dir;
    std::string plain_file = dir.write("plain.txt", "kept");
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0700));
    // Places no one can write, root included.
    const std::string targets[] = {dir.file("missing/a.txt"), plain_file + "/a.txt",
                                   dir.file("folder")};
    add_rows(2);
    for (const std::string& target : targets) {
        // The boxes are counted for each target, so one failure cannot stand in for another.
        boxes.clear();
        EXPECT_EQ(-1, window->export_addresses_to(QString::fromStdString(target))) << target;
        ASSERT_EQ(1u, boxes.size()) << target;
        EXPECT_EQ("错误", boxes[0].title.toStdString());
        EXPECT_EQ("fopen() error!", boxes[0].text.toStdString());
        EXPECT_EQ(box_icon::error, boxes[0].icon);
    }
    // A failed export must not write the line that says where the addresses were saved.
    EXPECT_EQ("", log_text());
    EXPECT_EQ(2, window->list()->row_total());
    // One of the targets used this file as if it were a folder; its content must be untouched.
    std::ifstream kept(plain_file);
    std::string content;
    kept >> content;
    EXPECT_EQ("kept", content);
}

TEST_F(window_fixture, closing_without_an_export_ends_the_process_with_zero) {
    window->show();
    // No export is running, so the window asks nothing and requests exit code 0 directly.
    window->close();
    ASSERT_EQ(1u, exit_codes.size());
    EXPECT_EQ(0, exit_codes[0]);
    EXPECT_TRUE(boxes.empty());

    // A greyed close command does nothing: while the package is written.
    make_window();
    window->show();
    set_export_state(export_state::running);
    // Writing is a flag on top of the running state; while it is set the close request is ignored,
    // with no question asked.
    space->export_control_state().set_writing(true);
    window->update_main_controls();
    window->close();
    // Still the one end recorded for the first window.
    EXPECT_EQ(1u, exit_codes.size());
    EXPECT_TRUE(window->isVisible());
    // Writing and the export are ended again before the fixture takes the window down.
    space->export_control_state().set_writing(false);
    set_export_state(export_state::idle);
}

TEST_F(window_fixture, about_box_names_version_and_web_site) {
    window->about_command();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("关于", boxes[0].title.toStdString());
    std::string text = boxes[0].text.toStdString();
    // Position 0 means the text begins with the name and version; the web site is looked for
    // anywhere after that.
    EXPECT_EQ(0u, text.find("澜星淘宝宝贝复制工具 V3.2\n\n\n复制淘宝、天猫宝贝"));
    EXPECT_NE(std::string::npos, text.find("官网：" + settings().WEB_SITE));
}

TEST(modal_window, runs_over_a_disabled_owner_and_returns_when_ended) {
    qt_app();
    QWidget owner;
    owner.show();
    QWidget dialog(&owner, Qt::Dialog);
    modal_state state;
    // Each flag starts as the opposite of what is expected, so the test also fails if the queued
    // steps never run.
    bool owner_enabled_inside = true, dialog_enabled_inside = false, nested_returned = false;
    // Queued before run_modal_window is called, since that call blocks; its loop then delivers
    // these steps.
    QTimer::singleShot(0, [&] {
        owner_enabled_inside = owner.isEnabled();
        dialog_enabled_inside = dialog.isEnabled() && dialog.isVisible();
        // The state already counts as running, so this call returns instead of starting a second
        // loop inside the first.
        run_modal_window(&dialog, &owner, &state);  // already running: returns at once
        nested_returned = true;
        end_modal_window(&state);
    });
    // Once ended, the pattern enables the owner again, hides the dialog and clears the running
    // flag.
    within("the modal window to be ended", [&] { run_modal_window(&dialog, &owner, &state); });
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_TRUE(dialog_enabled_inside);
    EXPECT_TRUE(nested_returned);
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(dialog.isVisible());
}

// A window made by another part of the program without a parent: the pattern makes it a dialog
// of its owner. Nested windows keep every owner below them from closing.
TEST(modal_window, windows_become_transient_and_owners_refuse_to_close) {
    qt_app();
    QWidget owner;
    owner.show();
    // Has no parent and is a plain window, so the checks below can see that the pattern itself
    // makes it a dialog of its owner.
    QWidget dialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
    // A browser-like window keeps its minimise and maximise boxes but becomes a dialog: only
    // dialogs are transient for their owner under X11.
    QWidget browser(nullptr, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // One state for each window: the two loops are nested and must end independently of each
    // other.
    modal_state dialog_state, browser_state;
    bool inner_ran = false;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(&owner, dialog.parentWidget());
        EXPECT_EQ(Qt::Dialog, dialog.windowType());
        EXPECT_EQ(Qt::WindowModal, dialog.windowModality());
        ASSERT_NE(nullptr, dialog.windowHandle());
        // The link is checked on the native window handles too, because those are what the window
        // system goes by.
        EXPECT_EQ(owner.windowHandle(), dialog.windowHandle()->transientParent());
        EXPECT_TRUE(modal_window_runs_over(&owner));
        // The owner must refuse to close while a window runs over it, or the dialog would lose the
        // window it belongs to.
        EXPECT_FALSE(owner.close());
        EXPECT_TRUE(owner.isVisible());

        // Greyed close box: gone from the flags the window system sees, close requests ignored.
        set_modal_close_enabled(&dialog, &dialog_state, false);
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(dialog.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(dialog.close());
        EXPECT_TRUE(dialog.isVisible());
        set_modal_close_enabled(&dialog, &dialog_state, true);
        EXPECT_TRUE(dialog.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint));
        // Changing flags the usual way hides and shows the window again: the loop goes on.
        dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, true);
        dialog.show();

        // Queued from inside the outer loop, for the inner loop started a few lines below to
        // deliver.
        QTimer::singleShot(0, [&] {
            inner_ran = true;
            EXPECT_EQ(Qt::Dialog, browser.windowType());
            EXPECT_TRUE(browser.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            EXPECT_EQ(dialog.windowHandle(), browser.windowHandle()->transientParent());
            EXPECT_FALSE(dialog.close());  // its close box works, but a window runs over it
            // The outermost owner refuses too, although the innermost window runs over the dialog
            // and not directly over it.
            EXPECT_FALSE(owner.close());
            EXPECT_TRUE(dialog.isVisible());
            browser.close();  // accepted: the window hides, and that ends its loop
        });
        // Blocks inside the outer window's callback until the browser window closes; the outer
        // loop waits beneath it.
        run_modal_window(&browser, &dialog, &browser_state);
        EXPECT_FALSE(browser.isVisible());
        // Ending the inner loop must leave the outer one running; the close that follows is
        // accepted because nothing runs over the dialog any more.
        EXPECT_TRUE(dialog_state.running);
        dialog.close();
    });
    within("the modal window to close", [&] { run_modal_window(&dialog, &owner, &dialog_state); });
    EXPECT_TRUE(inner_ran);
    EXPECT_FALSE(dialog_state.running);
    EXPECT_FALSE(modal_window_runs_over(&owner));
    EXPECT_TRUE(owner.isEnabled());
    // With both loops over, the owner closes like an ordinary window.
    EXPECT_TRUE(owner.close());
}

// Rows as designed, and the group box caption on its frame's top line as the platform draws it.
TEST_F(window_fixture, rows_are_19_pixels_and_the_caption_sits_on_its_frame) {
    add_rows(2);
    EXPECT_EQ(19, window->list()->rowHeight(0));
    EXPECT_EQ(19, window->list()->rowHeight(1));

    auto* group = window->findChild<QGroupBox*>();
    ASSERT_NE(nullptr, group);
    // Describes the group box to the style by hand, so the style can be asked where it puts the
    // caption and the frame.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    // Both parts are requested, as the place of the frame's top line depends on there being a
    // caption.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    QStyle* style = group->style();
    QRect label =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    QRect frame =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
    EXPECT_EQ("设置", group->title().toStdString());
    // The frame's top line must fall between the top and bottom of the caption, and the caption
    // must start to the right of the frame's left edge.
    EXPECT_GT(frame.top(), label.top());
    EXPECT_LT(frame.top(), label.bottom());
    EXPECT_GT(label.left(), frame.left());
}

TEST_F(window_fixture, a_page_that_cannot_be_opened_is_reported_in_the_log) {
    temp_dir empty_path;
    // An unset PATH is taken as an empty text, because a std::string cannot be built from a null
    // pointer.
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    // PATH names one empty folder, so no xdg-open can be found on any machine. It is put back
    // before the checks, so a failed check cannot leave it changed.
    setenv("PATH", empty_path.path.c_str(), 1);
    bool opened = open_web_page(QStringLiteral("http://127.0.0.1:9/help.html"));
    bool folder_opened = open_folder(QString::fromStdString(empty_path.path));
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(folder_opened);
    // Page and folder go through the same report, each line naming what could not be opened.
    EXPECT_EQ(
        "12:34:56 无法打开 http://127.0.0.1:9/help.html：找不到 xdg-open，请安装 xdg-utils。\n"
        "12:34:56 无法打开 " +
            empty_path.path + "：找不到 xdg-open，请安装 xdg-utils。\n",
        log_text());
}

TEST_F(window_fixture, an_opener_that_fails_is_reported_with_its_exit_status) {
    // One behaviour of the opener: the shell line that ends its script and the log line expected
    // from it.
    struct opener_case {
        const char* name;
        const char* script;
        const char* line;  // expected in the log; empty: nothing
    };
    const opener_case cases[] = {
        {"success", "exit 0", ""},
        {"exit status", "exit 4", "12:34:56 无法打开 http://127.0.0.1:9/a.html：xdg-open 返回 4\n"},
        {"killed", "kill -9 $$",
         "12:34:56 无法打开 http://127.0.0.1:9/a.html：xdg-open 异常结束\n"},
    };
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    for (const opener_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is shared by the cases, so the log is emptied before each.
        window->log()->clear();
        temp_dir bin;
        const std::string opener = bin.file("xdg-open");
        std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > " << bin.file("asked") << "\n"
                              << c.script << "\n";
        chmod(opener.c_str(), 0755);
        setenv("PATH", (bin.path + ":" + saved_path).c_str(), 1);
        // True means the opener was started. How it ended is known later, so even the failing
        // cases return true here.
        EXPECT_TRUE(open_web_page(QStringLiteral("http://127.0.0.1:9/a.html")));
        setenv("PATH", saved_path.c_str(), 1);
        // The opener has run once it wrote its address; its end comes through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::ifstream(bin.file("asked")).good(); }));
        if (*c.line) {
            // A failure is reported through the event loop, so the test waits for the line rather
            // than expecting it at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !log_text().empty(); }));
        }
        QTest::qWait(0);
        // The success case has no line to wait for; these rounds give an unwanted one the chance
        // to appear.
        for (int spins = 0; spins < 50; spins++) QCoreApplication::processEvents();
        EXPECT_EQ(c.line, log_text());
    }
}

TEST_F(window_fixture, every_window_carries_the_drawn_icon) {
    QIcon icon = app_icon();
    ASSERT_FALSE(icon.isNull()) << "the SVG icon engine is missing (package libqt6svg6)";
    QImage picture = icon.pixmap(32, 32).toImage();
    ASSERT_EQ(QSize(32, 32), picture.size());
    // Reads two pixels of the 32 × 32 picture: alpha 0 in the corner and 255 in the middle, so an
    // empty picture or a filled square would fail.
    EXPECT_EQ(0, qAlpha(picture.pixel(0, 0)));      // the rounded corner is transparent
    EXPECT_EQ(255, qAlpha(picture.pixel(16, 16)));  // the bag is drawn
    apply_app_icon();
    // The window sets no other icon: equal cache keys mean it shows the very icon given to the
    // application.
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), window->windowIcon().cacheKey());
    EXPECT_FALSE(window->windowIcon().isNull());
    QMessageBox box(window.get());
    EXPECT_FALSE(box.windowIcon().isNull());
    // The application is shared with the other tests, so its icon is taken off again.
    QApplication::setWindowIcon(QIcon());
}

TEST(message_boxes, relabelled_question_answers_no_from_its_renamed_button) {
    qt_app();
    QStringList captions;
    // The box blocks in its own loop, so the click is queued first; the captions are read before
    // it, while the buttons still exist.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, box);
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        box->button(QMessageBox::No)->click();
    });
    int answer = 0;
    within("the question to be answered", [&] {
        answer = show_relabelled_question(nullptr, QStringLiteral("询问"), QStringLiteral("?"));
    });
    // The click on the box's No button must come back as the program's own answer value.
    EXPECT_EQ(ANSWER_NO, answer);
    EXPECT_TRUE(captions.contains(QStringLiteral("不用再提示")));
    EXPECT_TRUE(captions.contains(QStringLiteral("否(&N)")));
    EXPECT_TRUE(captions.contains(QStringLiteral("是(&Y)")));
}

// Enter presses the button a question prefers, in the real box the prompt port shows.
TEST(message_boxes, enter_presses_the_preferred_button) {
    qt_app();
    struct enter_case {
        box_buttons buttons;
        answer preferred, given;
    };
    // Yes and No are each tried as the preferred answer of the same two buttons, which shows that
    // the preference decides and not the order of the buttons.
    const enter_case cases[] = {
        {box_buttons::yes_no, answer::yes, answer::yes},
        {box_buttons::yes_no, answer::no, answer::no},
        {box_buttons::yes_no_cancel, answer::cancel, answer::cancel},
        {box_buttons::ok, answer::ok, answer::ok},
    };
    // Used without the fixture, so no hook is set and a real message box opens.
    qt_prompt asker(nullptr, nullptr);
    for (const enter_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preferred));
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, box);
            // The key goes to the box and not to a button, so the box's default button has to take
            // it.
            QTest::keyClick(box, Qt::Key_Return);
        });
        prompt question;
        question.title = gbk("询问");
        question.buttons = c.buttons;
        question.text = gbk("?");
        question.preferred = c.preferred;
        answer given = answer::ok;
        within("the question to be answered", [&] { given = asker.ask(question); });
        EXPECT_EQ(given, c.given);
    }
}

TEST_F(window_fixture, worker_calls_run_on_the_gui_thread_with_gbk_converted) {
    answer given = answer::ok;
    std::string title_gbk = gbk("澜星淘宝宝贝复制工具(V3.2)");
    // Makes each kind of call a worker makes, with texts in GBK: a log line, list changes, the
    // window title and a question.
    std::thread worker([&] {
        const ports to = front->all();
        to.log->log(gbk("正在下载第:1/1 个宝贝"));
        space->list().append(make_list_item("42", gbk("连衣裙"), "59.00"));
        space->list().set_status(0, "42", gbk("下载中"));
        to.shell->set_title(title_gbk);
        prompt question;
        question.title = gbk("提示");
        question.icon = box_icon::question;
        question.buttons = box_buttons::yes_no;
        question.text = gbk("继续？");
        // The worker waits here until the GUI thread has answered through the fixture's hook,
        // which says No to a question.
        given = to.prompt->ask(question);
        // Queued to the GUI thread as the worker's last call, so the event loop ends after it has
        // handled the requests before it.
        QMetaObject::invokeMethod(qt_app(), [] { QCoreApplication::exit(0); });
    });
    within("the worker's calls on the GUI thread", [&] {
        // The loop must run before the join: the worker's question needs the GUI thread, and a
        // thread blocked in join() could not answer it.
        QApplication::exec();
        worker.join();
    });
    window->list()->catch_up();
    EXPECT_EQ("12:34:56 正在下载第:1/1 个宝贝\n", log_text());
    ASSERT_EQ(1, window->list()->row_total());
    EXPECT_EQ("连衣裙", window->list()->item(0, 0)->text().toStdString());
    EXPECT_EQ("下载中", window->list()->item(0, 2)->text().toStdString());
    // No test code refreshed the count; it changed because the list did.
    EXPECT_EQ("1 个宝贝", window->status_text(0).toStdString());  // the count follows the rows
    EXPECT_EQ("澜星淘宝宝贝复制工具(V3.2)", window->windowTitle().toStdString());
    EXPECT_EQ(answer::no, given);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("继续？", boxes[0].text.toStdString());
}

// The process really ends with the code asked for: from a worker while the event loop runs
// (the loop returns it, and the program passes it on), and on the GUI thread before any loop.
TEST(qt_ports_end, ends_with_the_requested_code) {
    // Runs each child as a fresh start of the test program instead of a bare fork, which would
    // copy a process that may already have Qt and its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status keeps the low 8 bits, so -1 arrives as 255. The worker queues end_program to
    // the GUI thread, exec() returns the code, and _exit passes it on.
    EXPECT_EXIT(
        {
            qt_app();
            std::thread([] {
                QMetaObject::invokeMethod(qt_app(), [] { end_program(-1); });
            }).detach();
            int code = 0;
            within("the event loop to return the worker's exit code",
                   [&] { code = QApplication::exec(); });
            _exit(code);
        },
        ::testing::ExitedWithCode(255), "");
    // No event loop runs here, so end_program has to end the process itself; if it returned, the
    // next statement would give 0 instead of 3.
    EXPECT_EXIT(
        {
            qt_app();
            end_program(3);
            _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
