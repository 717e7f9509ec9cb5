#include "ui/gui_startup.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/data_dir.h"
#include "app/instance_lock.h"
#include "app/instance_socket.h"
#include "app/shortcut.h"
#include "app/startup.h"
#include "app/startup_exchange.h"
#include "common/shared_state.h"
#include "ui/browser_shell.h"
#include "ui/deferred_page_source.h"
#include "ui/desktop_integration.h"
#include "ui/instance_channel.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_ports.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"
#include "util/files.h"
#include "workspace/workspace.h"

namespace {

constexpr int DESKTOP_PATH_SIZE = 4096;
constexpr int MAIN_WINDOW_WIDTH = 753;
constexpr int MAIN_WINDOW_HEIGHT = 605;

}  // namespace

void offer_shortcut(main_window* window) {
    char desktop[DESKTOP_PATH_SIZE];
    desktop_path(desktop, sizeof desktop);
    std::string data_dir = data_folder();
    if (!shortcut_offer_due(desktop, app_dir(), data_dir.c_str())) return;
    int answer =
        show_relabelled_question(window, QStringLiteral("询问"),
                                 QStringLiteral("需要在电脑桌面创建一个软件打开的快捷方式吗？"));
    if (answer == ANSWER_YES)
        window->create_shortcut_command();
    else if (answer == ANSWER_NO)
        (void)write_no_shortcut_marker(app_dir(), data_dir.c_str());
}

int run_desktop_program() {
    QApplication::setFont(dialog_font());
    load_qt_translations();
    qt_ports front;
    workspace space(front.all());
    route_log_lines(&front);
    set_browser_shell(&front);
    startup_report report;
    instance_lock lock;
    report.lock = &lock;
    const int prepared = startup_prepare(space, front.all(), &report);
    if (prepared < 0) return -1;
    if (prepared == 0) {
        // The program already runs on this data folder: its window comes forward instead.
        const bool called = instance_socket_call(instance_socket_name(report.data_dir));
        fprintf(stderr, "%s\n",
                (called ? "澜星淘宝宝贝复制工具已在使用数据文件夹 " + report.data_dir +
                              "，已切换到它的窗口。"
                        : "澜星淘宝宝贝复制工具已在使用数据文件夹 " + report.data_dir + "。")
                    .c_str());
        return 0;
    }

    main_window window(space, front);
    front.set_main_window(&window);
    // Loads take it while ITEM_SOURCE is page; it lives as long as the window.
    deferred_page_source pages(&window, &front);
    space.set_page_source(&pages);
    set_window_size(&window, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, false, window.progress());
    center_window(&window);
    window.make_resizable();
    (void)restore_window_place(&window);
    window.show();
    // The icon once the window is up: reading it loads the icon plugin and its SVG library.
    QTimer::singleShot(0, &window, [] { apply_app_icon(); });
    instance_channel channel;
    (void)channel.listen(report.data_dir, [&window] { bring_forward(&window); });
    for (const std::string& line : report.log_lines)
        window.status_log(QString::fromStdString(line));
    window.restore_list();

    // The exchange may end the program; the window hears of it on the GUI thread.
    int ended = -2;  // the code the program was ended with before its loop ran, -2 none
    const auto on_end = [&ended](startup_outcome outcome) {
        if (outcome.go_on) return;
        QMetaObject::invokeMethod(
            qApp,
            [&ended, outcome] {
                ended = outcome.exit_code;
                end_program(outcome.exit_code);
            },
            Qt::QueuedConnection);
    };
    // Nothing is reported when the thread cannot start: the title keeps the product name.
    (void)start_startup_thread(front.all(), on_end);
    offer_shortcut(&window);
    if (ended != -2) {
        set_browser_shell(nullptr);
        route_log_lines(nullptr);
        return ended;
    }
    const int code = QApplication::exec();
    set_browser_shell(nullptr);
    route_log_lines(nullptr);
    return ended != -2 ? ended : code;
}
