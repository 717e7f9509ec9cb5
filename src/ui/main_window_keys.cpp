// The main window without a mouse: F10 opens the menu bar (the arrow keys move along it, Enter
// triggers, Escape leaves it), and Tab walks the controls in the order they stand on the window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/main_window.h"

namespace {

// The controls beside and below the list, top to bottom, then left to right.
const control_id tab_order[] = {
    control_id::add_items,
    control_id::add_category,
    control_id::select_all,
    control_id::invert_selection,
    control_id::delete_selected,
    control_id::export_addresses,
    control_id::clear_items,
    control_id::option_properties,
    control_id::option_sku_images,
    control_id::option_wireless_desc,
    control_id::option_remove_links,
    control_id::generate_package,
    control_id::pause,
    control_id::stop,
};

}  // namespace

void main_window::build_keyboard() {
    // Tab leaves the list (it would otherwise move from cell to cell within it).
    list_->setTabKeyNavigation(false);
    QWidget* before = list_;
    setTabOrder(before, filter_);  // at the foot of the list, when shown
    before = filter_;
    for (control_id id : tab_order) {
        setTabOrder(before, controls_.at(id));
        before = controls_.at(id);
    }
    setTabOrder(before, log_);

    auto* open_menu = new QAction(this);
    open_menu->setShortcut(Qt::Key_F10);
    connect(open_menu, &QAction::triggered, this, [this] { open_menu_bar(); });
    addAction(open_menu);
    menuBar()->installEventFilter(this);
}

void main_window::open_menu_bar() {
    QMenuBar* bar = menuBar();
    for (QAction* action : bar->actions()) {
        if (!action->isEnabled() || !action->isVisible()) continue;
        menu_left_from_ = QApplication::focusWidget();
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(action);
        return;
    }
}

// On the menu bar opened by F10: Escape and Enter leave it, the focus back where it was.
bool main_window::menu_bar_key(QKeyEvent* key) {
    const int k = key->key();
    if (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Space)
        return false;
    QPointer<QWidget> back = menu_left_from_;
    menu_left_from_ = nullptr;
    // After the bar has acted on the key (an item's command may move the focus itself).
    QTimer::singleShot(0, this, [this, back] {
        if (back && QApplication::focusWidget() == menuBar()) back->setFocus(Qt::OtherFocusReason);
    });
    return false;
}
