#include "ui/load_start.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "ui/message_boxes.h"
#include "ui/qt_ports.h"
#include "ui/ui_text.h"
#include "workspace/workspace.h"

bool start_dialog_load(QWidget* dialog, workspace& space, std::vector<std::string> ids,
                       prompt_port* asker, std::function<void()> on_end) {
    QPointer<QWidget> owner = dialog;
    const ports& to_user = space.to_user();
    const auto ended = [owner, on_end, to_user](const load_result& result) {
        // Posted, not waited for: the dialog may wait for the load when it hears of its end.
        QMetaObject::invokeMethod(
            qApp,
            [owner, on_end, result, to_user] {
                if (result.end == load_end::fatal) {
                    (void)to_user.prompt->ask(notice("错误", box_icon::error, result.fatal_text));
                    end_program(-1);
                    return;
                }
                if (owner && on_end) on_end();
            },
            Qt::QueuedConnection);
    };
    const run_start started = space.start_load(std::move(ids), asker, ended);
    if (started == run_start::started) return true;
    if (started == run_start::thread_failed) {
        show_message_box(dialog, QStringLiteral("提示"), box_icon::error, box_buttons::ok,
                         QStringLiteral("启动工作线程失败"));
        end_program(-1);
    }
    return false;
}
