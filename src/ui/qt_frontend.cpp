#include "ui/qt_frontend.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "common/item_row.h"
#include "ui/dialog_owners.h"
#include "ui/item_list.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/save_dialog.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "util/log_sink.h"

namespace {

// Copies a UTF-8 text into a caller's area; 0 when it does not fit.
int copy_out(const QString& text, char* out, int size) {
    QByteArray bytes = text.toUtf8();
    if (!out || size <= 0 || bytes.size() >= size) return 0;
    memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    return 1;
}

}  // namespace

qt_frontend::qt_frontend(main_window* window) : window_(window) {}

void qt_frontend::set_main_window(main_window* window) {
    window_ = window;
}

template <class F>
auto qt_frontend::on_gui(F work) -> decltype(work()) {
    using result = decltype(work());
    if (QThread::currentThread() == thread()) return work();
    if constexpr (std::is_void_v<result>) {
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    } else {
        result value{};
        QMetaObject::invokeMethod(
            this, [&] { value = work(); }, Qt::BlockingQueuedConnection);
        return value;
    }
}

// Boxes without an owner of their own belong to the main window once it exists, so that every
// box stays over the program's windows.
QWidget* qt_frontend::owner_widget(box_owner owner) const {
    if (owner == box_owner::main_window || owner == box_owner::none) return window_.data();
    return dialog_owner_window(owner);
}

void qt_frontend::status_log(const char* text) {
    QString line = from_gbk(escape_control_bytes(text ? text : "").c_str());
    on_gui([&] {
        if (window_) window_->status_log(line);
    });
}

void qt_frontend::list_append_row(item_row* row) {
    on_gui([&] {
        if (window_)
            window_->list()->append_row(row);
        else
            item_row_free(row);
    });
}

int qt_frontend::list_row_count() {
    return on_gui([&] { return window_ ? window_->list()->row_total() : 0; });
}

item_row* qt_frontend::list_row_at(int index) {
    return on_gui(
        [&]() -> item_row* { return window_ ? window_->list()->row_at(index) : nullptr; });
}

void qt_frontend::list_set_status(int index, const char* text) {
    QString status = from_gbk(text);
    on_gui([&] {
        if (window_) window_->list()->set_status(index, status);
    });
}

void qt_frontend::list_ensure_visible(int index) {
    on_gui([&] {
        if (window_) window_->list()->ensure_visible(index);
    });
}

void qt_frontend::set_status_text(int part, const char* text) {
    QString status = from_gbk(text);
    on_gui([&] {
        if (window_) window_->set_status_text(part, status);
    });
}

void qt_frontend::show_row_count() {
    on_gui([&] {
        if (window_) window_->show_row_count();
    });
}

void qt_frontend::update_main_controls() {
    on_gui([&] {
        if (window_) window_->update_main_controls();
    });
}

void qt_frontend::progress_set_range(int low, int high) {
    on_gui([&] {
        if (window_) window_->progress()->setRange(low, high);
    });
}

void qt_frontend::progress_set_pos(int pos) {
    on_gui([&] {
        if (window_) window_->progress()->setValue(pos);
    });
}

void qt_frontend::control_show(control_id id, bool shown) {
    on_gui([&] {
        QAbstractButton* control = window_ ? window_->control(id) : nullptr;
        if (control) control->setVisible(shown);
    });
}

void qt_frontend::control_enable(control_id id, bool enabled) {
    on_gui([&] {
        if (!window_) return;
        if (id == control_id::close_command) {
            window_->set_close_enabled(enabled);
        } else if (QAbstractButton* control = window_->control(id)) {
            control->setEnabled(enabled);
        }
    });
}

void qt_frontend::control_set_text(control_id id, const char* text) {
    QString caption = from_gbk(text);
    on_gui([&] {
        QAbstractButton* control = window_ ? window_->control(id) : nullptr;
        if (control) control->setText(caption);
    });
}

int qt_frontend::get_check(control_id id) {
    return on_gui([&] {
        QAbstractButton* control = window_ ? window_->control(id) : nullptr;
        return control && control->isChecked() ? 1 : 0;
    });
}

void qt_frontend::set_window_title(const char* text) {
    QString title = from_gbk(text);
    on_gui([&] {
        if (window_) window_->setWindowTitle(title);
    });
}

int qt_frontend::message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                             const char* text) {
    QString box_title = from_gbk(title);
    QString box_text = from_gbk(text);
    return on_gui(
        [&] { return show_message_box(owner_widget(owner), box_title, icon, buttons, box_text); });
}

int qt_frontend::show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                                  char* path, int path_size, char* folder, int folder_size) {
    // Only the package worker asks through here: its ".csv" rule applies in the dialog.
    save_dialog_setup setup{save_kind::package, from_gbk(title), from_gbk(filter_text),
                            from_gbk(pattern).section(QLatin1Char('.'), -1),
                            suffix_rule::when_missing};
    QString chosen = on_gui([&] { return ::show_save_dialog(window_, setup); });
    if (chosen.isEmpty() || !copy_out(chosen, path, path_size)) return 0;
    if (folder && !copy_out(folder_of(chosen), folder, folder_size)) return 0;
    return 1;
}

void qt_frontend::open_web_page(const char* address) {
    QString target = from_gbk(address);
    on_gui([&] { ::open_web_page(target); });
}

void qt_frontend::show_in_file_manager(const char* path) {
    // Paths are UTF-8; the file manager opens the folder that holds the file.
    QString folder = QFileInfo(QString::fromUtf8(path)).absolutePath();
    on_gui([&] { open_folder(folder); });
}

// Ends the process with `exit_code`. On the GUI thread with an event loop running, the loops
// are asked to end and the caller returns; before any loop runs the process ends here. A worker
// asks the GUI thread and then waits here for the end, so it does nothing more.
void qt_frontend::end_process(int exit_code) {
    bool on_gui_thread = QThread::currentThread() == thread();
    on_gui([&] {
        requested_exit_ = exit_code;
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(exit_code);
        } else {
            fflush(nullptr);
            _exit(exit_code);
        }
    });
    if (!on_gui_thread)
        for (;;) pause();
}

void qt_frontend::notify_loader_end(box_owner owner, int stopped) {
    // Posted, not waited for: the dialog may wait for the worker when it hears of its end.
    // Either ending, done or stopped, ends the dialog's loop the same way.
    (void)stopped;
    QMetaObject::invokeMethod(
        this, [owner] { notify_dialog_owner(owner); }, Qt::QueuedConnection);
}
