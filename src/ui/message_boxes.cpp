#include "ui/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// While set, it answers requests in place of a box, and its result is returned unchanged.
std::function<int(const box_request&)> g_hook;

QMessageBox::Icon qt_icon(box_icon icon) {
    switch (icon) {
        case box_icon::information:
            return QMessageBox::Information;
        case box_icon::warning:
            return QMessageBox::Warning;
        case box_icon::error:
            return QMessageBox::Critical;
        case box_icon::question:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the enumeration.
    return QMessageBox::NoIcon;
}

void add_buttons(QMessageBox& box, box_buttons buttons, bool relabelled, int preferred) {
    if (buttons == box_buttons::ok) {
        box.addButton(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        return;
    }
    box.addButton(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.addButton(QMessageBox::No)
        ->setText(relabelled ? QStringLiteral("不用再提示") : QStringLiteral("否(&N)"));
    if (buttons == box_buttons::yes_no_cancel)
        box.addButton(QMessageBox::Cancel)
            ->setText(relabelled ? QStringLiteral("否(&N)") : QStringLiteral("取消"));
    box.setDefaultButton(preferred == ANSWER_NO       ? QMessageBox::No
                         : preferred == ANSWER_CANCEL ? QMessageBox::Cancel
                                                      : QMessageBox::Yes);
}

int answer_of(QMessageBox::StandardButton button, box_buttons buttons) {
    switch (button) {
        case QMessageBox::Yes:
            return ANSWER_YES;
        case QMessageBox::No:
            return ANSWER_NO;
        case QMessageBox::Cancel:
            return ANSWER_CANCEL;
        case QMessageBox::Ok:
            return ANSWER_OK;
        default:
            break;
    }
    // Closed by the title bar or Escape: the answer the platform gives for that box.
    if (buttons == box_buttons::ok) return ANSWER_OK;
    return buttons == box_buttons::yes_no_cancel ? ANSWER_CANCEL : ANSWER_NO;
}

int show_box(const box_request& request, QWidget* owner) {
    if (g_hook) return g_hook(request);
    QMessageBox box(qt_icon(request.icon), request.title, request.text, QMessageBox::NoButton,
                    owner);
    add_buttons(box, request.buttons, request.relabelled, request.preferred);
    box.exec();
    return answer_of(box.standardButton(box.clickedButton()), request.buttons);
}

}  // namespace

int show_message_box(QWidget* owner, const QString& title, box_icon icon, box_buttons buttons,
                     const QString& text, int preferred) {
    return show_box({title, text, icon, buttons, false, owner, preferred}, owner);
}

int show_relabelled_question(QWidget* owner, const QString& title, const QString& text) {
    return show_box(
        {title, text, box_icon::question, box_buttons::yes_no_cancel, true, owner, ANSWER_YES},
        owner);
}

// Passing an empty function brings the real boxes back.
void set_message_box_hook(std::function<int(const box_request&)> hook) {
    g_hook = std::move(hook);
}
