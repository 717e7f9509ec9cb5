// The main window's commands: buttons, menu, list notifications, keys and closing.
#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "acquire/item_ids.h"
#include "app/address_export.h"
#include "app/package_control.h"
#include "app/shortcut.h"
#include "app/startup.h"
#include "common/item_row.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "export/export_control.h"
#include "ui/add_category_dialog.h"
#include "ui/add_items_dialog.h"
#include "ui/desktop_integration.h"
#include "ui/edit_item_dialog.h"
#include "ui/export_rules_dialog.h"
#include "ui/item_list.h"
#include "ui/log_box.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/open_package.h"
#include "ui/save_dialog.h"
#include "ui/ui_text.h"
#include "ui/window_helpers.h"
#include "ui/window_place.h"
#include "util/files.h"

namespace {

constexpr int DESKTOP_PATH_SIZE = 4096;
// Changes within this time are written to sql.db together: a batch of cached items lands in
// the list many rows a second, and each write rewrites the whole list.
constexpr int LIST_SAVE_DELAY_MS = 250;

void on_click(QAbstractButton* button, QObject* context, std::function<void()> action) {
    QObject::connect(button, &QAbstractButton::clicked, context, [action] { action(); });
}

}  // namespace

void main_window::build_menu() {
    QMenuBar* bar = menuBar();
    connect(bar->addAction(QStringLiteral("快捷方式")), &QAction::triggered, this,
            [this] { create_shortcut_command(); });
    rules_action_ = bar->addAction(QStringLiteral("导出规则"));
    connect(rules_action_, &QAction::triggered, this, [this] {
        export_rules_dialog_open(this);
        refresh_export_prices();  // the rules may have been saved
    });
    connect(bar->addAction(QStringLiteral("打开数据包")), &QAction::triggered, this,
            [this] { open_package_command(this); });
    connect(bar->addAction(QStringLiteral("关于软件")), &QAction::triggered, this,
            [this] { about_command(); });
    connect(bar->addAction(QStringLiteral("官方网站")), &QAction::triggered, this,
            [] { open_web_page(QString::fromStdString(settings().WEB_SITE)); });
    connect(bar->addAction(QStringLiteral("使用帮助")), &QAction::triggered, this,
            [] { open_web_page(QString::fromStdString(settings().HELP_PAGE)); });
    // Last, so that the other items stand where they always stood.
    undo_action_ = bar->addAction(QStringLiteral("撤销删除"));
    undo_action_->setShortcut(QKeySequence::Undo);
    undo_action_->setEnabled(false);
    connect(undo_action_, &QAction::triggered, this, [this] { undo_removal(); });
}

void main_window::connect_commands() {
    on_click(control(control_id::add_items), this, [this] { add_items_dialog_open(this); });
    on_click(control(control_id::add_category), this, [this] { add_category_dialog_open(this); });
    on_click(control(control_id::select_all), this, [this] { select_all(); });
    on_click(control(control_id::invert_selection), this, [this] { invert_selection(); });
    on_click(control(control_id::delete_selected), this, [this] { delete_selected(); });
    on_click(control(control_id::export_addresses), this, [this] { export_addresses_command(); });
    on_click(control(control_id::clear_items), this, [this] { clear_items(); });
    on_click(control(control_id::generate_package), this, [this] { export_all(); });
    on_click(control(control_id::pause), this, [this] { package_worker_pause_resume(&package_); });
    on_click(control(control_id::stop), this, [this] { package_worker_stop(&package_); });

    connect(list_, &item_list::rows_changed, this, [this] {
        if (!keeping_list_ || list_save_due_) return;
        list_save_due_ = true;
        QTimer::singleShot(LIST_SAVE_DELAY_MS, this, [this] { save_list(); });
    });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] { update_main_controls(); });
    // A click on the title, price or export price head sorts by it; again, the other way round.
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 2 || package_.control.state() != export_state::idle) return;
        sort_descending_ = column == sort_column_ && !sort_descending_;
        sort_column_ = column;
        list_->sort_rows(column, sort_descending_);
        update_main_controls();
    });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { list_menu(list_->viewport()->mapToGlobal(at)); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { open_selected_item(); });
    connect(list_, &QTableWidget::cellClicked, this, [this] { list_->setFocus(); });
}

void main_window::select_all() {
    list_->select_all_rows();
}

void main_window::invert_selection() {
    list_->invert_selection();
}

void main_window::delete_selected() {
    removed(list_->delete_selected());
}

void main_window::clear_items() {
    removed(list_->clear_rows());
}

// The list commands act at once; the removal is kept for undoing.
void main_window::removed(std::vector<removed_row> rows) {
    if (!rows.empty()) status_log(QString::fromStdString(removal_log_line(rows.size())));
    removals_.record(std::move(rows));
    show_row_count();
    update_main_controls();
}

void main_window::undo_removal() {
    if (package_.control.state() != export_state::idle || removals_.empty()) return;
    const std::vector<removed_row> rows = removals_.take_last();
    const std::vector<int> places = undo_places(rows, list_->row_total());
    list_->clearSelection();
    for (size_t i = 0; i < rows.size(); i++) {
        list_->insert_row(places[i], item_row_new(rows[i].id.c_str(), rows[i].title.c_str(),
                                                  rows[i].price.c_str()));
        if (list_->row_shown(places[i])) list_->selectRow(places[i]);
    }
    show_row_count();
    update_main_controls();
}

void main_window::restore_list() {
    std::vector<kept_item> rows;
    if (store_list_load(app_store(), &rows) == 1) {
        for (const kept_item& row : rows)
            list_->append_row(item_row_new(row.id.c_str(), row.title.c_str(), row.price.c_str()));
        if (!rows.empty()) status_log(QStringLiteral("已恢复 %1 个宝贝").arg(rows.size()));
    }
    keeping_list_ = true;
    show_row_count();
    update_main_controls();
}

void main_window::save_list() {
    if (!list_save_due_) return;
    list_save_due_ = false;
    std::vector<kept_item> rows;
    rows.reserve(static_cast<size_t>(list_->row_total()));
    for (int r = 0; r < list_->row_total(); r++) {
        const item_row* row = list_->row_at(r);
        rows.push_back({row->id, row->title, row->price});
    }
    (void)store_list_save(app_store(), rows);
}

void main_window::list_menu(const QPoint& at) {
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("编辑宝贝..."));
    edit->setShortcut(Qt::Key_F2);
    edit->setEnabled(edited_row() >= 0 && package_.control.state() == export_state::idle);
    connect(edit, &QAction::triggered, this, [this] { edit_list_item(this, edited_row()); });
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
    if (current >= 0 && current < list_->row_total() && !list_->isRowHidden(current))
        return current;
    const std::vector<int> shown_selected = list_->acting_rows();
    return shown_selected.empty() ? -1 : shown_selected.front();
}

void main_window::export_selected() {
    std::vector<int> rows = list_->acting_rows();
    if (rows.empty() || package_.control.state() != export_state::idle) return;
    package_.control.choose_rows(std::move(rows));
    package_worker_start(&package_);
}

void main_window::export_all() {
    // No chosen rows means every row: a filter that shows none exports nothing.
    std::vector<int> rows;
    if (list_->filtering()) {
        rows = list_->shown_row_indices();
        if (rows.empty()) return;
    }
    package_.control.choose_rows(std::move(rows));
    package_worker_start(&package_);
}

void main_window::open_selected_item() {
    item_row* row = list_->row_at(list_->first_selected());
    if (!row) return;
    // An item of a package without a num_id is listed under a made-up id: it has no page.
    if (!item_id_has_page(row->id)) {
        status_log(QStringLiteral("宝贝 %1 来自数据包, 没有宝贝地址").arg(from_gbk(row->title)));
        return;
    }
    open_web_page(QString::fromStdString(item_page_address(row->id)));
}

void main_window::export_addresses_command() {
    const save_dialog_setup setup{save_kind::address_list, QStringLiteral("宝贝地址保存到..."),
                                  QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"),
                                  suffix_rule::when_no_suffix};
    QString path = show_save_dialog(this, setup);
    if (!path.isEmpty()) (void)export_addresses_to(path);
}

int main_window::export_addresses_to(const QString& path) {
    std::vector<std::string> ids;
    for (int r = 0; r < list_->row_total(); r++) ids.emplace_back(list_->row_at(r)->id);
    int without_page = 0;
    int result = write_address_file(path.toUtf8().constData(), ids, &without_page);
    if (result >= 0 && without_page > 0)
        status_log(QStringLiteral("%1 个宝贝来自数据包, 没有宝贝地址, 未写入地址文件")
                       .arg(without_page));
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
    QByteArray icon = app_icon_file().toUtf8();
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
    stop_package_reading(this);
}

void main_window::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!close_enabled_) return;
    // Nothing of a package's reading may run on once the window is gone.
    stop_package_reading(this);
    if (package_worker_on_close(&package_) != 1) return;
    event->accept();
    save_list();
    if (resizable_) (void)remember_window_place(this);
    if (frontend* front = app_frontend()) front->end_process(0);
}

// Ctrl+A selects every row or the whole log; Delete removes the selected rows, and is swallowed
// while an export runs or is paused; F2 edits the current row.
bool main_window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::SelectAll)) {
        if (watched == list_) list_->select_all_rows();
        if (watched == log_) log_->selectAll();
        return true;
    }
    if (watched == list_ && key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
        edit_list_item(this, edited_row());
        return true;
    }
    if (watched == list_ && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier &&
        list_->selected_count() > 0) {
        if (package_.control.state() == export_state::idle) delete_selected();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
