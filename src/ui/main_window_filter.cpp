// The main window's title filter and export price column.
#include <QAction>
#include <QLineEdit>

#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/export_rules.h"
#include "model/list_filter.h"
#include "ui/item_list_view.h"
#include "ui/main_window.h"
#include "workspace/workspace.h"

namespace {

// Characters the filter box takes at most: longer than any title.
constexpr int FILTER_TEXT_MAX = 60;

}  // namespace

void main_window::build_filter(QWidget* area) {
    filter_ = new QLineEdit(area);
    filter_->setPlaceholderText(QStringLiteral("筛选标题"));
    filter_->setAccessibleName(QStringLiteral("筛选标题"));
    filter_->setMaxLength(FILTER_TEXT_MAX);
    filter_->setClearButtonEnabled(true);
    filter_->hide();  // the designed layout has no room for it until asked for
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { filter_changed(text); });

    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] { show_filter(); });
    addAction(find);
    hide_filter_action_ = new QAction(this);
    hide_filter_action_->setShortcut(Qt::Key_Escape);
    hide_filter_action_->setEnabled(false);  // Escape means nothing here while it is hidden
    connect(hide_filter_action_, &QAction::triggered, this, [this] { hide_filter(); });
    addAction(hide_filter_action_);
}

void main_window::show_filter() {
    filter_->show();
    hide_filter_action_->setEnabled(true);
    apply_layout();
    filter_->setFocus();
    filter_->selectAll();
}

void main_window::hide_filter() {
    filter_->clear();
    filter_->hide();
    hide_filter_action_->setEnabled(false);
    apply_layout();
    list_->setFocus();
}

void main_window::filter_changed(const QString& text) {
    space_.list().set_filter(title_filter_from(text.toStdString()));
    list_->catch_up();
    // Hidden rows leave the selection.
    list_->select_only(list_->acting_rows());
    show_row_count();
    update_main_controls();
}

void main_window::refresh_export_prices() {
    export_settings chosen;
    // A refused value counts as unchanged, as it does for the export.
    (void)export_settings_from(settings(), &chosen, nullptr);
    space_.list().set_rules(chosen.rules);
    list_->catch_up();
    list_->show_sort_mark();
}
