#include "ui/gui_startup.h"

#include <QApplication>
#include <QProgressBar>
#include <string>

#include "app/data_dir.h"
#include "app/shortcut.h"
#include "app/startup.h"
#include "app/startup_exchange.h"
#include "common/shared_state.h"
#include "ui/desktop_integration.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/qt_frontend.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"
#include "util/files.h"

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

int run_desktop_program(qt_frontend* front) {
    QApplication::setFont(dialog_font());
    load_qt_translations();
    apply_app_icon();
    set_app_frontend(front);
    startup_report report;
    if (startup_prepare(&report) < 0) return front->requested_exit();

    main_window window;
    front->set_main_window(&window);
    set_window_size(&window, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, false, window.progress());
    center_window(&window);
    window.make_resizable();
    (void)restore_window_place(&window);
    window.show();
    for (const std::string& line : report.log_lines)
        window.status_log(QString::fromStdString(line));
    window.restore_list();

    // Nothing is reported when the thread cannot start: the title keeps the product name.
    (void)start_startup_thread();
    offer_shortcut(&window);
    if (front->requested_exit() != -2) return front->requested_exit();
    return QApplication::exec();
}
