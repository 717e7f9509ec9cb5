#include "ui/open_package.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

#include "app/package_import.h"
#include "export/export_control.h"
#include "ui/dialog_folders.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

// The lines read so far on the bar, as a count.
void show_lines(QProgressBar* bar, long line) {
    const int value = line > INT_MAX ? INT_MAX : static_cast<int>(line);
    bar->setFormat(QStringLiteral("已读取 %v 行"));
    bar->setRange(0, value);
    bar->setValue(value);
}

void restore_bar(QProgressBar* bar) {
    bar->resetFormat();
    bar->setRange(0, 100);
    bar->setValue(0);
}

}  // namespace

bool open_package_file(main_window* window, const QString& path, std::function<void()> done) {
    if (window->package().control.state() != export_state::idle || !package_import_begin())
        return false;
    QPointer<QProgressBar> bar = window->progress();
    QPointer<main_window> owner = window;
    const std::string file = path.toStdString();
    QThread* thread = QThread::create([file, bar] {
        (void)import_package(file, [bar](long line) {
            if (line % OPEN_PACKAGE_PROGRESS_STEP != 0 || !bar) return;
            QMetaObject::invokeMethod(
                bar,
                [bar, line] {
                    if (bar) show_lines(bar, line);
                },
                Qt::QueuedConnection);
        });
    });
    QObject::connect(thread, &QThread::finished, window, [thread, bar, owner, done] {
        thread->deleteLater();
        if (bar) restore_bar(bar);
        if (owner) {
            owner->show_row_count();
            owner->update_main_controls();
        }
        package_import_end();
        if (done) done();
    });
    thread->start();
    return true;
}

void open_package_command(main_window* window) {
    const auto refuse = [window] {
        show_message_box(window, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                         QStringLiteral("正在生成数据包或读取数据包，请等它结束后再打开数据包。"));
    };
    if (window->package().control.state() != export_state::idle || package_import_running())
        return refuse();
    QFileDialog dialog(window, QStringLiteral("打开数据包"), start_folder(save_kind::open_package),
                       QStringLiteral("淘宝数据包(CSV) (*.csv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    (void)remember_folder(save_kind::open_package, QFileInfo(path).absolutePath());
    if (!open_package_file(window, path)) refuse();
}
