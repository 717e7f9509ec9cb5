// The main window's commands: buttons, menu, list notifications, keys and closing.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "acquire/item_ids.h"
#include "app/address_export.h"
#include "app/shortcut.h"
#include "app/startup.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "common/shared_state.h"
#include "ui/add_category_dialog.h"
#include "ui/add_items_dialog.h"
#include "ui/desktop_integration.h"
#include "ui/edit_item_dialog.h"
#include "ui/export_rules_dialog.h"
#include "ui/item_list_view.h"
#include "ui/item_source_menu.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/open_package.h"
#include "ui/qt_ports.h"
#include "ui/save_dialog.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"
#include "util/files.h"
#include "workspace/workspace.h"

namespace {

constexpr int DESKTOP_PATH_SIZE = 4096;
// Changes within this time are written to sql.db together: a batch of cached items lands in
// the list many rows a second, and each write rewrites the whole list.
constexpr int LIST_SAVE_DELAY_MS = 250;

// Drops the checked flag that clicked carries. The connection ends with the context object, so an
// action that captures the window is not run after the window is gone.
void on_click(QAbstractButton* button, QObject* context, std::function<void()> action) {
    QObject::connect(button, &QAbstractButton::clicked, context, [action] { action(); });
}

}  // namespace

// Each item has its letter: Alt and the letter triggers it, and F10 opens the bar.
void main_window::build_menu() {
    QMenuBar* bar = menuBar();
    connect(bar->addAction(QStringLiteral("快捷方式(&S)")), &QAction::triggered, this,
            [this] { create_shortcut_command(); });
    rules_action_ = bar->addAction(QStringLiteral("导出规则(&R)"));
    connect(rules_action_, &QAction::triggered, this, [this] {
        export_rules_dialog_open(this);
        refresh_export_prices();  // the rules may have been saved
    });
    connect(bar->addAction(QStringLiteral("打开数据包(&O)")), &QAction::triggered, this,
            [this] { open_package_command(this, space_, progress_); });
    connect(bar->addAction(QStringLiteral("关于软件(&A)")), &QAction::triggered, this,
            [this] { about_command(); });
    connect(bar->addAction(QStringLiteral("官方网站(&W)")), &QAction::triggered, this,
            [] { open_web_page(QString::fromStdString(settings().WEB_SITE)); });
    connect(bar->addAction(QStringLiteral("使用帮助(&H)")), &QAction::triggered, this,
            [] { open_web_page(QString::fromStdString(settings().HELP_PAGE)); });
    add_item_source_menu(bar, this);
    // Last, so that the other items stand where they always stood.
    undo_action_ = bar->addAction(QStringLiteral("撤销删除(&U)"));
    undo_action_->setShortcut(QKeySequence::Undo);
    undo_action_->setEnabled(false);
    connect(undo_action_, &QAction::triggered, this, [this] { undo_removal(); });
}

void main_window::connect_commands() {
    on_click(control(control_id::add_items), this, [this] { add_items_dialog_open(this, space_); });
    on_click(control(control_id::add_category), this,
             [this] { add_category_dialog_open(this, space_); });
    on_click(control(control_id::select_all), this, [this] { select_all(); });
    on_click(control(control_id::invert_selection), this, [this] { invert_selection(); });
    on_click(control(control_id::delete_selected), this, [this] { delete_selected(); });
    on_click(control(control_id::export_addresses), this, [this] { export_addresses_command(); });
    on_click(control(control_id::clear_items), this, [this] { clear_items(); });
    on_click(control(control_id::generate_package), this, [this] { export_all(); });
    on_click(control(control_id::pause), this, [this] { space_.pause_or_resume(); });
    on_click(control(control_id::stop), this, [this] { space_.stop_export(); });

    connect(list_, &item_list_view::rows_changed, this, [this] {
        show_row_count();
        update_main_controls();
        if (!keeping_list_ || list_save_due_) return;
        list_save_due_ = true;
        QTimer::singleShot(LIST_SAVE_DELAY_MS, this, [this] { save_list(); });
    });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { update_main_controls(); });
    // A click on the title, price or export price head sorts by it; again, the other way round.
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 2 || space_.may_change(list_change_kind::order) != list_block::none) return;
        const list_sort_state sorted = space_.list().sort_state();
        const bool descending =
            sorted.sorted && static_cast<int>(sorted.column) == column && !sorted.descending;
        list_->clearSelection();
        space_.list().sort(static_cast<list_column>(column), descending);
        list_->show_sort_mark();
        update_main_controls();
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { list_menu(list_->viewport()->mapToGlobal(at)); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { open_selected_item(); });
    connect(list_, &QTableWidget::cellClicked, this, [this] { list_->setFocus(); });
}

// The buttons are not refreshed here; the itemSelectionChanged connection does that.
void main_window::select_all() {
    list_->select_all_rows();
}

void main_window::invert_selection() {
    list_->invert_selection();
}

void main_window::delete_selected() {
    if (space_.may_change(list_change_kind::remove) != list_block::none) return;
    list_->catch_up();
    std::vector<int> chosen = list_->acting_rows();
    // Every row chosen is the whole list cleared.
    removed(static_cast<int>(chosen.size()) == list_->row_total() ? space_.list().clear()
                                                                  : space_.list().remove(chosen));
}

void main_window::clear_items() {
    if (space_.may_change(list_change_kind::remove) != list_block::none) return;
    removed(space_.list().clear());
}

// The list commands act at once; the removal is kept for undoing.
void main_window::removed(size_t rows) {
    if (rows > 0) status_log(QString::fromStdString(removal_log_line(rows)));
    show_row_count();
    update_main_controls();
}

void main_window::undo_removal() {
    if (space_.may_change(list_change_kind::remove) != list_block::none) return;
    list_->clearSelection();
    const std::vector<int> places = space_.list().undo_removal();
    list_->catch_up();
    for (int place : places)
        if (list_->row_shown(place)) list_->selectRow(place);
    show_row_count();
    update_main_controls();
}

void main_window::restore_list() {
    space_.restore_list();
    list_->catch_up();
    keeping_list_ = true;
    show_row_count();
    update_main_controls();
}

void main_window::save_list() {
    list_save_due_ = false;
    space_.save_list();
}

void main_window::list_menu(const QPoint& at) {
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("编辑宝贝..."));
    edit->setShortcut(Qt::Key_F2);
    edit->setEnabled(edited_row() >= 0 &&
                     space_.may_change(list_change_kind::edit) == list_block::none);
    connect(edit, &QAction::triggered, this, [this] {
        const int row = edited_row();
        if (row >= 0) edit_list_item(this, space_, list_->row_at(row).id);
    });
    menu.addSeparator();
    QAction* export_chosen = menu.addAction(QStringLiteral("导出选中的宝贝"));
    export_chosen->setEnabled(list_->selected_count() > 0 &&
                              control(control_id::generate_package)->isEnabled());
    connect(export_chosen, &QAction::triggered, this, [this] { export_selected(); });
    connect(menu.addAction(QStringLiteral("筛选标题")), &QAction::triggered, this,
            [this] { show_filter(); });
    menu.exec(at);
}

int main_window::edited_row() const {
    // A row the filter hides is not the one the seller looks at.
    const int current = list_->currentRow();
    // When the current row is hidden or there is none, the first acting row is taken. With current
    // row 4 hidden and acting rows 7 and 9, the result is 7.
    if (current >= 0 && current < list_->row_total() && !list_->isRowHidden(current))
        return current;
    const std::vector<int> shown_selected = list_->acting_rows();
    return shown_selected.empty() ? -1 : shown_selected.front();
}

void main_window::export_selected() {
    std::vector<int> rows = list_->acting_rows();
    if (rows.empty() || space_.phase() != export_phase::idle) return;
    start_export(std::move(rows));
}

void main_window::export_all() {
    // No chosen rows means every row: a filter that shows none exports nothing.
    std::vector<int> rows;
    if (list_->filtering()) {
        rows = list_->shown_row_indices();
        if (rows.empty()) return;
    }
    start_export(std::move(rows));
}

void main_window::start_export(std::vector<int> places) {
    // The list is still growing: the export would take part of it.
    if (space_.importing()) {
        show_message_box(this, QStringLiteral("提示"), box_icon::warning, box_buttons::ok,
                         QStringLiteral("正在读取数据包，请等它结束后再生成数据包。"));
        return;
    }
    if (space_.phase() != export_phase::idle) return;
    export_settings chosen;
    // Refused values were reported at start-up; they count as unchanged here.
    (void)export_settings_from(settings(), &chosen, nullptr);
    const export_options checked = checked_options();
    chosen.options.properties = checked.properties;
    chosen.options.sku_images = checked.sku_images;
    chosen.options.wireless_desc = checked.wireless_desc;
    chosen.options.remove_links = checked.remove_links;
    QPointer<main_window> self = this;
    const run_start started = space_.start_export(
        {std::move(places), chosen.options, chosen.rules, ""}, [self](const export_result& result) {
            QMetaObject::invokeMethod(
                qApp,
                [self, result] {
                    if (self) self->export_ended(result);
                },
                Qt::QueuedConnection);
        });
    update_main_controls();
    if (started == run_start::thread_failed) {
        show_message_box(this, QStringLiteral("提示"), box_icon::error, box_buttons::ok,
                         QStringLiteral("启动工作线程失败"));
        end_program(-1);
    }
}

void main_window::export_ended(const export_result& result) {
    space_.join_export();
    update_main_controls();
    if (result.end_program) {
        if (*result.end_program == 0 && closing_) return close_program(0);
        end_program(*result.end_program);
    }
}

void main_window::close_program(int exit_code) {
    save_list();
    if (resizable_) (void)remember_window_place(this);
    end_program(exit_code);
}

void main_window::open_selected_item() {
    const int selected = list_->first_selected();
    if (selected < 0) return;
    const list_item& row = list_->row_at(selected);
    // An item of a package without a num_id is listed under a made-up id: it has no page.
    if (!item_id_has_page(row.id.c_str())) {
        status_log(
            QStringLiteral("宝贝 %1 来自数据包, 没有宝贝地址").arg(from_gbk(row.title.c_str())));
        return;
    }
    open_web_page(QString::fromStdString(item_page_address(row.id.c_str())));
}

void main_window::export_addresses_command() {
    const save_dialog_setup setup{save_kind::address_list, QStringLiteral("宝贝地址保存到..."),
                                  QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"),
                                  suffix_rule::when_no_suffix};
    QString path = show_save_dialog(this, setup);
    // An empty path means that no file was chosen, and nothing is written.
    if (!path.isEmpty()) (void)export_addresses_to(path);
}

int main_window::export_addresses_to(const QString& path) {
    std::vector<std::string> ids;
    for (const list_item& row : space_.list().rows()) ids.push_back(row.id);
    int without_page = 0;
    int result = write_address_file(path.toUtf8().constData(), ids, &without_page);
    if (result >= 0 && without_page > 0)
        status_log(
            QStringLiteral("%1 个宝贝来自数据包, 没有宝贝地址, 未写入地址文件").arg(without_page));
    if (result < 0) {
        show_message_box(this, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                         QStringLiteral("fopen() error!"));
    } else if (result == 0) {
        show_message_box(this, QStringLiteral("错误"), box_icon::error, box_buttons::ok,
                         QStringLiteral("fwrite() error!"));
    } else {
        status_log(QStringLiteral("宝贝地址已保存到 %1").arg(path));
    }
    return result;
}

void main_window::create_shortcut_command() {
    char desktop[DESKTOP_PATH_SIZE];
    desktop_path(desktop, sizeof desktop);
    std::string program = program_path();
    // Kept in a named variable because constData points into it and must stay valid during
    // create_shortcut.
    QByteArray icon = app_icon_file().toUtf8();
    // An empty program path counts as failure, and create_shortcut is then not called.
    bool done = !program.empty() &&
                create_shortcut(desktop, program.c_str(), app_dir(), icon.constData()) == 1;
    if (done)
        show_message_box(this, QStringLiteral("提示"), box_icon::information, box_buttons::ok,
                         QStringLiteral("在桌面上成功创建了一个快捷方式"));
    else
        show_message_box(this, QStringLiteral("提示"), box_icon::error, box_buttons::ok,
                         QStringLiteral("在桌面上创建快捷方式失败"));
}

void main_window::about_command() {
    // The version is shown with one decimal, so 2 appears as V2.0. The site address is appended
    // after formatting, so a percent sign in it is not taken as a conversion.
    QString text = QString::asprintf(
                       "%s V%0.1f\n\n\n复制淘宝、天猫宝贝生成淘宝数据包(CSV)。\n\n"
                       "支持下载宝贝主图, 宝贝属性, 规格图片, 宝贝描述, 描述图片, 无线详情等。"
                       "\n\n\n官网：",
                       PRODUCT_NAME, APP_VERSION) +
                   QString::fromStdString(settings().WEB_SITE);
    show_message_box(this, QStringLiteral("关于"), box_icon::information, box_buttons::ok, text);
}

main_window::~main_window() {
    // The reading thread reaches this window until it ends.
    stop_package_reading(space_);
}

void main_window::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!close_enabled_) return;
    // Nothing of a package's reading may run on once the window is gone.
    stop_package_reading(space_);
    const close_answer closing = space_.close_requested();
    if (closing == close_answer::after_the_export) closing_ = true;
    update_main_controls();
    if (closing != close_answer::close_now) return;
    event->accept();
    close_program(0);
}

// Ctrl+A selects every row or the whole log; Delete removes the selected rows, and is swallowed
// while an export runs or is paused; F2 edits the current row.
bool main_window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == menuBar()) return menu_bar_key(key);
    if (key->matches(QKeySequence::SelectAll)) {
        if (watched == list_) list_->select_all_rows();
        if (watched == log_) log_->selectAll();
        return true;
    }
    if (watched == list_ && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
        const int row = edited_row();
        if (row >= 0) edit_list_item(this, space_, list_->row_at(row).id);
        return true;
    }
    if (watched == list_ && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
        list_->selected_count() > 0) {
        delete_selected();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
