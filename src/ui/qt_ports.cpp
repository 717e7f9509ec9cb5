#include "ui/qt_ports.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <cstdio>

#include "ui/gui_thread.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/save_dialog.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "util/log_sink.h"

qt_prompt::qt_prompt(QWidget* owner, const qt_ports* fallback)
    : owner_(owner), fallback_(fallback) {}

answer qt_prompt::ask(const prompt& question) {
    const QString title = from_gbk(question.title.c_str());
    const QString text = from_gbk(question.text.c_str());
    return answer_of(on_gui(this, [&] {
        // Boxes without an owner of their own belong to the main window once it exists, so
        // that every box stays over the program's windows.
        QWidget* owner = owner_      ? owner_.data()
                         : fallback_ ? fallback_->main_window_widget()
                                     : nullptr;
        return show_message_box(owner, title, question.icon, question.buttons, text,
                                box_result_of(question.preferred));
    }));
}

qt_ports::qt_ports() : main_prompt_(nullptr, this) {}

void qt_ports::set_main_window(main_window* window) {
    window_ = window;
}

QWidget* qt_ports::main_window_widget() const {
    return window_.data();
}

ports qt_ports::all() {
    return {this, &main_prompt_, this, this, this, this};
}

void qt_ports::log(const std::string& text) {
    const QString line = from_gbk(escape_control_bytes(text.c_str()).c_str());
    on_gui(this, [&] {
        if (window_) window_->status_log(line);
    });
}

void qt_ports::set_status(status_part part, const std::string& text) {
    const QString status = from_gbk(text.c_str());
    on_gui(this, [&] {
        if (window_) window_->set_status_text(static_cast<int>(part), status);
    });
}

void qt_ports::set_range(int low, int high) {
    on_gui(this, [&] {
        if (window_) window_->progress()->setRange(low, high);
    });
}

void qt_ports::set_pos(int pos) {
    on_gui(this, [&] {
        if (window_) window_->progress()->setValue(pos);
    });
}

bool qt_ports::choose_save_path(const save_request& request, std::string* path,
                                std::string* folder) {
    // Only the export asks through here: its ".csv" rule applies in the dialog.
    const save_dialog_setup setup{save_kind::package, QString::fromStdString(request.title),
                                  QString::fromStdString(request.filter_text),
                                  QString::fromStdString(request.suffix),
                                  suffix_rule::when_missing};
    const QString chosen = on_gui(this, [&] { return ::show_save_dialog(window_, setup); });
    if (chosen.isEmpty()) return false;
    *path = chosen.toUtf8().toStdString();
    *folder = folder_of(chosen).toUtf8().toStdString();
    return true;
}

void qt_ports::open_address(const std::string& address) {
    const QString target = from_gbk(address.c_str());
    on_gui(this, [&] { ::open_web_page(target); });
}

void qt_ports::show_in_file_manager(const std::string& path) {
    // Paths are UTF-8; the file manager opens the folder that holds the file.
    const QString folder = QFileInfo(QString::fromUtf8(path.c_str())).absolutePath();
    on_gui(this, [&] { open_folder(folder); });
}

void qt_ports::set_title(const std::string& title) {
    const QString text = from_gbk(title.c_str());
    on_gui(this, [&] {
        if (window_) window_->setWindowTitle(text);
    });
}

void qt_ports::run_changed() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (update_due_) return;
            update_due_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    update_due_ = false;
                    if (window_) window_->update_main_controls();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

namespace {

std::function<void(int)> g_end_hook;

}  // namespace

void set_end_program_hook(std::function<void(int exit_code)> hook) {
    g_end_hook = std::move(hook);
}

void end_program(int exit_code) {
    if (g_end_hook) return g_end_hook(exit_code);
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(exit_code);
        return;
    }
    fflush(nullptr);
    _exit(exit_code);
}
