#include "ui/add_category_dialog.h"

#include <QString>

#include "ui/message_boxes.h"

// Placeholder until the category harvest lands: the button answers with a notice.
void add_category_dialog_open(QWidget* owner) {
    show_message_box(owner, QStringLiteral("提示"), box_icon::information, box_buttons::ok,
                     QStringLiteral("添加宝贝分类功能尚未提供，请使用 [添加宝贝]。"));
}
