#include "ui/open_package.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <utility>

#include "app/package_import.h"
#include "export/export_control.h"
#include "ui/dialog_folders.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"

namespace {

// The thread reading a package into the window's list; a child of the window, found by name.
class package_reading : public QThread {
  public:
    package_reading(QObject* window, std::function<void(const std::atomic<bool>*)> work)
        : QThread(window), work_(std::move(work)) {
        setObjectName(QStringLiteral("package_reading"));
    }
    std::atomic<bool> cancel{false};
    std::function<void()> on_end;  // runs once on the GUI thread after the thread has ended

    // The window takes the end: once, on the GUI thread; the thread object goes later.
    void take_end() {
        if (ended_) return;
        ended_ = true;
        setObjectName(QString());
        deleteLater();
        if (on_end) on_end();
    }

  protected:
    void run() override { work_(&cancel); }

  private:
    std::function<void(const std::atomic<bool>*)> work_;
    bool ended_ = false;
};

package_reading* reading_of(main_window* window) {
    return static_cast<package_reading*>(
        window->findChild<QThread*>(QStringLiteral("package_reading"), Qt::FindDirectChildrenOnly));
}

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
    auto* thread = new package_reading(window, [file, bar](const std::atomic<bool>* cancel) {
        const auto lines_read = [bar](long line) {
            if (line % OPEN_PACKAGE_PROGRESS_STEP != 0 || !bar) return;
            QMetaObject::invokeMethod(
                bar,
                [bar, line] {
                    if (bar) show_lines(bar, line);
                },
                Qt::QueuedConnection);
        };
        (void)import_package(file, lines_read, cancel);
    });
    thread->on_end = [bar, owner, done] {
        if (bar) restore_bar(bar);
        if (owner) {
            owner->show_row_count();
            owner->update_main_controls();
        }
        package_import_end();
        if (done) done();
    };
    QObject::connect(thread, &QThread::finished, window, [thread] { thread->take_end(); });
    thread->start();
    return true;
}

void stop_package_reading(main_window* window) {
    QPointer<package_reading> thread = reading_of(window);
    if (!thread) return;
    thread->cancel = true;
    // The thread's calls into the window wait for the GUI thread: it must keep serving them
    // until the thread has ended, and then take the end at once.
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!thread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!thread) return;  // ended, taken and deleted while the loop ran
    thread->wait();
    thread->take_end();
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
