#include "ui/open_package.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <climits>
#include <memory>

#include "ui/dialog_folders.h"
#include "ui/message_boxes.h"
#include "workspace/workspace.h"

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

// Whether the reading's end is still to be taken on the GUI thread (GUI thread only).
bool g_end_due = false;

}  // namespace

bool open_package_file(workspace& space, QProgressBar* bar_widget, const QString& path,
                       std::function<void()> done) {
    if (space.phase() != export_phase::idle || space.importing()) return false;
    QPointer<QProgressBar> bar = bar_widget;
    const auto lines_read = [bar](long line) {
        if (line % OPEN_PACKAGE_PROGRESS_STEP != 0) return;
        QMetaObject::invokeMethod(
            qApp,
            [bar, line] {
                if (bar) show_lines(bar, line);
            },
            Qt::QueuedConnection);
    };
    workspace* owner = &space;
    const auto ended = [bar, owner, done](const package_import_result&) {
        QMetaObject::invokeMethod(
            qApp,
            [bar, owner, done] {
                if (!g_end_due) return;  // taken already, while the window stopped it
                g_end_due = false;
                owner->join_import();
                if (bar) restore_bar(bar);
                if (done) done();
            },
            Qt::QueuedConnection);
    };
    g_end_due = true;
    if (space.start_import(path.toStdString(), lines_read, ended) != run_start::started) {
        g_end_due = false;
        return false;
    }
    return true;
}

void stop_package_reading(workspace& space) {
    if (!space.importing() && !g_end_due) return;
    space.cancel_import();
    // The reading's calls into the window wait for the GUI thread: it must keep serving them
    // until the reading has ended, and then take the end at once.
    QEventLoop loop;
    while (space.importing()) loop.processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    space.join_import();
    // The end's own call, queued behind, finds nothing more to do.
    loop.processEvents(QEventLoop::ExcludeUserInputEvents);
}

void open_package_command(QWidget* owner, workspace& space, QProgressBar* bar) {
    const auto refuse = [owner] {
        show_message_box(owner, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                         QStringLiteral("正在生成数据包或读取数据包，请等它结束后再打开数据包。"));
    };
    if (space.phase() != export_phase::idle || space.importing()) return refuse();
    QFileDialog dialog(owner, QStringLiteral("打开数据包"), start_folder(save_kind::open_package),
                       QStringLiteral("淘宝数据包(CSV) (*.csv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    (void)remember_folder(save_kind::open_package, QFileInfo(path).absolutePath());
    if (!open_package_file(space, bar, path)) refuse();
}
