// The dialogs as a window manager sees them, on a real X server with openbox: run by
// scripts/with_window_manager.sh, which starts both. The window properties are read with xprop and
// the window manager is driven with wmctrl and xdotool, as a user's clicks would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
#include "support/window_settles.h"
#include "ui/add_items_dialog.h"
#include "ui/browser_window.h"
#include "ui/desktop_integration.h"
#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/modal_window.h"
#include "ui/qt_ports.h"
#include "ui/save_dialog.h"
#include "ui/window_helpers.h"

namespace {

// Shows the program's windows on a live X display and judges them by what the X server and the
// window manager report, along with Qt's own state. The fixture puts a main window on screen
// first. Opening a dialog or the browser blocks the test body, so those checks are queued on a
// zero-delay timer, run in the event loop inside the blocking call, and have to close the window
// before the body can go on. The window manager acts in its own time, so a check either waits for
// a condition with settles or, where nothing should change, for a fixed time.
constexpr int TOOL_TIMEOUT_MS = 10000;
// Three full tool timeouts fit in this, so one hung tool call does not by itself set off the guard
// in open_with.
constexpr int GIVE_UP_MS = 30000;

// _MOTIF_WM_HINTS function bits.
constexpr unsigned MWM_FUNC_MINIMIZE = 1u << 3;
constexpr unsigned MWM_FUNC_MAXIMIZE = 1u << 4;
constexpr unsigned MWM_FUNC_CLOSE = 1u << 5;

// The application is made on the first call and never deleted. argc and argv are static because
// QApplication keeps using them for as long as it lives.
QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_window_manager";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        // Done before the first window is built: the save dialog test expects a translated Save
        // button, and the first dialog test expects an icon on both windows.
        load_qt_translations();
        apply_app_icon();
        return made;
    }();
    return app;
}

// Runs a tool and returns its standard output.
std::string run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // An empty string stands for a tool that did not start or did not finish in time. A search in
    // it finds nothing, motif_functions turns it into 0 and stacking_index into -1.
    if (!process.waitForFinished(TOOL_TIMEOUT_MS)) return std::string();
    return process.readAllStandardOutput().toStdString();
}

// Lower-case hexadecimal with 0x in front is the form xprop prints, so the result can be searched
// for in its output as well as passed to the tools.
QString window_id(const QWidget* widget) {
    return QStringLiteral("0x") + QString::number(widget->winId(), 16);
}

std::string x_property(const QWidget* widget, const char* name) {
    return run_tool(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), window_id(widget), QString::fromLatin1(name)});
}

// The function bits of _MOTIF_WM_HINTS ("... = 0x3, 0x26, ..."): the second number.
unsigned motif_functions(const QWidget* widget) {
    std::string text = x_property(widget, "_MOTIF_WM_HINTS");
    size_t comma = text.find(',');
    // Without a comma, as when the window has no such property, no function bit is reported. In
    // the example above, stoul skips the blank, reads 0x26 and stops at the next comma: bit 5 is
    // set, so the window can be closed, while bits 3 and 4 are clear, so it can be neither
    // minimised nor maximised.
    return comma == std::string::npos ? 0 : std::stoul(text.substr(comma + 1), nullptr, 16);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

void window_manager(const QStringList& arguments) {
    (void)run_tool(QStringLiteral("wmctrl"), arguments);
}

// Index of a window in the window manager's stacking order (bottom first), -1 when absent.
long stacking_index(const QWidget* widget) {
    std::string list =
        run_tool(QStringLiteral("xprop"),
                 {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    size_t at = list.find(window_id(widget).toStdString());
    if (at == std::string::npos) return -1;
    long index = 0;
    // Commas separate the ids, so those ahead of the match count the windows below it: in 0xa,
    // 0xb, 0xc the id 0xb has one comma before it and gets index 1.
    for (size_t i = 0; i < at; i++) index += list[i] == ',';
    return index;
}

struct window_manager_fixture : service_window_fixture {
    void SetUp() override {
        // The application has to exist before the base SetUp runs, since no widget can be built
        // without it.
        qt_app();
        ASSERT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName())
            << "run by scripts/with_window_manager.sh";
        service_window_fixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is looked for
        // here before window is used.
        if (HasFatalFailure()) return;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QWidget* dialog() { return add_items_dialog_window(); }

    // Opens the Add Items dialog and runs `inside` once it is on screen; a stuck dialog is
    // closed after GIVE_UP_MS and fails the test.
    void open_with(const std::function<void()>& inside) {
        bool gave_up = false;
        // Queued before the dialog is opened, because add_items_dialog_open returns only once the
        // dialog has closed. A failed ASSERT leaves just this lambda, and the guard then closes
        // the dialog.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog()));
            inside();
        });
        QTimer guard;
        guard.setSingleShot(true);
        // Asks a load that may be running to stop, then hides and ends the dialog, so the test
        // fails instead of hanging. The guard is local to open_with, so it cannot fire after the
        // dialog has closed in time.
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

TEST_F(window_manager_fixture, dialog_is_a_transient_modal_dialog_over_a_main_window_that_stays) {
    open_with([&] {
        std::string main_id = window_id(window.get()).toStdString();
        EXPECT_TRUE(has(x_property(dialog(), "WM_TRANSIENT_FOR"), "window id # " + main_id));
        EXPECT_TRUE(has(x_property(dialog(), "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
        EXPECT_TRUE(has(x_property(dialog(), "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
        unsigned functions = motif_functions(dialog());
        EXPECT_TRUE(functions & MWM_FUNC_CLOSE);
        EXPECT_FALSE(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE));
        EXPECT_FALSE(has(x_property(dialog(), "_NET_WM_ALLOWED_ACTIONS"), "MAXIMIZE"));
        // The casts give both pointers one type, which the braced list needs.
        for (const QWidget* w :
             {static_cast<const QWidget*>(window.get()), static_cast<const QWidget*>(dialog())})
            EXPECT_TRUE(has(x_property(w, "_NET_WM_ICON"), "Icon ("));

        // The close box of the main window, through the window manager: nothing happens.
        window_manager({QStringLiteral("-i"), QStringLiteral("-c"), window_id(window.get())});
        // A fixed wait, because the expected outcome is no change and there is no condition to
        // wait for. It also runs the event loop, without which the close request would not be
        // handled before the checks.
        QTest::qWait(WINDOW_SETTLE_MS / 10);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(exit_codes.empty());

        // A click on the greyed main window leaves the dialog above it.
        run_tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window_id(window.get()),
                  QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("click"),
                  QStringLiteral("1")});
        QTest::qWait(WINDOW_SETTLE_MS / 10);
        // A dialog missing from the list gets -1, which is never greater than the other index, so
        // the check fails then too.
        EXPECT_GT(stacking_index(dialog()), stacking_index(window.get()));

        // Minimising the dialog takes its main window along; bringing the main window back
        // brings both.
        run_tool(QStringLiteral("xdotool"),
                 {QStringLiteral("windowminimize"), window_id(dialog())});
        EXPECT_TRUE(settles([&] {
            return has(x_property(window.get(), "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN");
        }));
        window_manager({QStringLiteral("-i"), QStringLiteral("-a"), window_id(window.get())});
        EXPECT_TRUE(settles(
            [&] { return !has(x_property(dialog(), "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN"); }));

        // Closing the dialog is what lets open_with return; left open, it would be ended by the
        // guard and counted as a failure.
        window_manager({QStringLiteral("-i"), QStringLiteral("-c"), window_id(dialog())});
    });
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(window_manager_fixture, while_loading_the_close_box_is_greyed_and_nothing_closes) {
    catalogue.write("items/71.json", "<html>");  // fails: the worker asks, still loading
    bool asked = false;
    // Every bit starts set, so the check on the close bit at the end fails if the question is
    // never asked.
    unsigned loading_functions = ~0u;
    answer = [&](const box_request& request) {
        // Other boxes get OK at once. The yes, no or cancel question comes from the worker, which
        // waits for its answer, so everything checked below happens during the load.
        if (request.buttons != box_buttons::yes_no_cancel) return int(ANSWER_OK);
        asked = true;
        settles([&] { return !(motif_functions(dialog()) & MWM_FUNC_CLOSE); });
        loading_functions = motif_functions(dialog());
        window_manager({QStringLiteral("-i"), QStringLiteral("-c"), window_id(dialog())});
        window_manager({QStringLiteral("-i"), QStringLiteral("-c"), window_id(window.get())});
        QTest::qWait(WINDOW_SETTLE_MS / 10);
        EXPECT_TRUE(dialog()->isVisible());
        EXPECT_TRUE(window->isVisible());
        return int(ANSWER_CANCEL);
    };
    open_with([&] {
        dialog()->findChild<QPlainTextEdit*>()->setPlainText(
            QStringLiteral("https://item.taobao.com/item.htm?id=71"));
        // findChild returns the first push button it meets, so this depends on the order of the
        // dialog's children.
        dialog()->findChild<QPushButton*>()->click();
    });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(loading_functions & MWM_FUNC_CLOSE);
    EXPECT_TRUE(exit_codes.empty());
    // The dialog is hidden by now, but its window property can still be read: the close bit has to
    // come back once the load is over.
    EXPECT_TRUE(settles([&] { return (motif_functions(dialog()) & MWM_FUNC_CLOSE) != 0; }));
}

TEST_F(window_manager_fixture, save_dialog_is_transient_for_the_main_window_and_chinese) {
    temp_dir home;
    // Both paths point into a temporary folder, so the file dialog neither reads nor changes the
    // settings of the user who runs the tests.
    setenv("HOME", home.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    std::string transient_for, save_caption;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Copied out while the dialog exists; the checks follow after show_save_dialog has
        // returned. Rejecting the dialog is what makes it return, with an empty path.
        transient_for = x_property(dialog, "WM_TRANSIENT_FOR");
        save_caption = dialog->findChild<QDialogButtonBox*>()
                           ->button(QDialogButtonBox::Save)
                           ->text()
                           .toStdString();
        dialog->reject();
    });
    save_dialog_setup setup{save_kind::address_list, QStringLiteral("宝贝地址保存到..."),
                            QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"),
                            suffix_rule::when_no_suffix};
    EXPECT_TRUE(show_save_dialog(window.get(), setup).isEmpty());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(has(transient_for, "window id # " + window_id(window.get()).toStdString()))
        << transient_for;
    EXPECT_FALSE(has(save_caption, "Save")) << save_caption;
}

TEST_F(window_manager_fixture, browser_window_is_transient_for_its_dialog_and_stays_above_both) {
    // A stand-in for the Add Category dialog, shown over the main window as the dialogs are.
    QWidget owner(window.get(), dialog_window_flags());
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    create_browser_window(&owner);
    QWidget* browser = owner.findChild<QWidget*>(QStringLiteral("Web_Browser_"));
    ASSERT_NE(nullptr, browser);
    std::string transient_for;
    // Equal starting values make each comparison below fail if the timer's checks never run;
    // functions starts at 0 for the same reason.
    long browser_index = -1, owner_index = -1, main_index = -1, after_click = -1;
    unsigned functions = 0;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser));
        settles([&] { return stacking_index(browser) > stacking_index(&owner); });
        transient_for = x_property(browser, "WM_TRANSIENT_FOR");
        functions = motif_functions(browser);
        browser_index = stacking_index(browser);
        owner_index = stacking_index(&owner);
        main_index = stacking_index(window.get());
        // A click on the main window leaves the browser above it.
        run_tool(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), window_id(window.get()),
                  QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("click"),
                  QStringLiteral("1")});
        QTest::qWait(WINDOW_SETTLE_MS / 10);
        after_click = stacking_index(browser) - stacking_index(window.get());
        // Comes last, since it ends show_browser_window and the stacking and properties can be
        // read only while the browser is shown.
        browser_close_request();
    });
    show_browser_window(&owner, nullptr);
    // Destroyed while owner is still alive, because the browser is its child.
    destroy_browser_window();

    EXPECT_TRUE(has(transient_for, "window id # " + window_id(&owner).toStdString()))
        << transient_for;
    EXPECT_GT(browser_index, owner_index);
    EXPECT_GT(owner_index, main_index);
    EXPECT_GT(after_click, 0);
    // Still a browser: it can be maximised and minimised.
    EXPECT_TRUE(functions & MWM_FUNC_MAXIMIZE);
    EXPECT_TRUE(functions & MWM_FUNC_MINIMIZE);
}

// Started as the program starts it on a screen with room for it, under the window manager: the
// designed size, every control where it was designed, and that size the smallest.
TEST_F(window_manager_fixture, on_a_screen_with_room_the_window_opens_as_designed) {
    main_window started(*space, *front);
    set_window_size(&started, 753, 605, false, started.progress());
    center_window(&started);
    started.make_resizable();
    started.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&started));
    EXPECT_TRUE(settles([&] { return started.frameGeometry() != started.geometry(); }));
    QTest::qWait(WINDOW_SETTLE_MS / 10);
    // The 753 by 605 asked for above becomes an inner size 6 narrower and 25 lower.
    EXPECT_EQ(started.size(), QSize(747, 580));
    EXPECT_EQ(started.minimumSize(), QSize(747, 580));
    // The list ends at x 604, 6 short of the buttons at 610, and at y 274, level with the bottom
    // of the clear button (249 + 25).
    EXPECT_EQ(started.list()->geometry(), QRect(6, 10, 598, 264));
    EXPECT_EQ(started.control(control_id::add_items)->geometry(), QRect(610, 10, 130, 25));
    EXPECT_EQ(started.control(control_id::clear_items)->geometry(), QRect(610, 249, 130, 25));
    EXPECT_EQ(started.control(control_id::generate_package)->geometry(), QRect(610, 292, 130, 51));
    EXPECT_EQ(started.progress()->geometry(), QRect(6, 360, 733, 21));
    // The log begins 11 below the progress bar's end (360 + 21 = 381) and ends at 532, which
    // leaves 48 of the 580 beneath it.
    EXPECT_EQ(started.log()->geometry(), QRect(6, 392, 733, 140));
    EXPECT_TRUE(started.screen()->availableGeometry().contains(started.frameGeometry()));
}

}  // namespace
