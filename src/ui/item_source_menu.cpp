#include "ui/item_source_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <string>

#include "common/settings.h"
#include "ui/message_boxes.h"
#include "util/gbk.h"
#include "util/log_sink.h"

namespace {

// Saves the choice; a file that cannot be written keeps the source in force (its box says why).
void choose(QWidget* parent, item_source_kind kind, QAction* vendor, QAction* page) {
    app_settings values = settings();
    values.ITEM_SOURCE = kind;
    std::string error;
    if (!settings_save_item_source(values, &error)) {
        show_message_box(parent, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                         QStringLiteral("宝贝来源保存失败：\n") + QString::fromStdString(error));
        (settings().ITEM_SOURCE == item_source_kind::page ? page : vendor)->setChecked(true);
        return;
    }
    settings_set_item_source(kind);
    const std::string line =
        std::string("宝贝来源: ") +
        (kind == item_source_kind::page ? PAGE_SOURCE_CHOICE : VENDOR_SOURCE_CHOICE);
    log_line(gbk_from_utf8(line.c_str()).c_str());
}

}  // namespace

void add_item_source_menu(QMenuBar* bar, QWidget* parent) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(ITEM_SOURCE_MENU));
    auto* group = new QActionGroup(menu);
    QAction* vendor = menu->addAction(QString::fromUtf8(VENDOR_SOURCE_CHOICE));
    QAction* page = menu->addAction(QString::fromUtf8(PAGE_SOURCE_CHOICE));
    for (QAction* action : {vendor, page}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    (settings().ITEM_SOURCE == item_source_kind::page ? page : vendor)->setChecked(true);
    QObject::connect(vendor, &QAction::triggered, menu, [parent, vendor, page] {
        if (settings().ITEM_SOURCE != item_source_kind::vendor)
            choose(parent, item_source_kind::vendor, vendor, page);
    });
    QObject::connect(page, &QAction::triggered, menu, [parent, vendor, page] {
        if (settings().ITEM_SOURCE != item_source_kind::page)
            choose(parent, item_source_kind::page, vendor, page);
    });
}
