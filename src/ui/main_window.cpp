#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/main_controls.h"
#include "app/main_layout.h"
#include "common/shared_state.h"
#include "model/export_options.h"
#include "model/list_filter.h"
#include "ui/item_list_view.h"
#include "ui/log_box.h"
#include "ui/window_helpers.h"
#include "workspace/workspace.h"

namespace {

constexpr int STATUS_PART0_WIDTH = 160;
constexpr int STATUS_MIN_HEIGHT = 19;

// The group box as the platform draws it: a frame whose top line runs through the middle of the
// caption, the caption a little in from the left edge.
const char* const GROUP_BOX_STYLE =
    "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 7px; top: 0px; padding: 0 2px; }";

// One button or check box: its command id, UTF-8 caption and rectangle in pixels, relative to the
// parent widget it is created on.
struct button_spec {
    control_id id;
    const char* caption;
    int x, y, w, h;
};

const button_spec buttons[] = {
    {control_id::add_items, "添加宝贝", 610, 10, 130, 25},
    {control_id::add_category, "添加宝贝分类", 610, 45, 130, 25},
    {control_id::select_all, "全选", 610, 109, 130, 25},
    {control_id::invert_selection, "反选", 610, 144, 130, 25},
    {control_id::delete_selected, "删除选中的宝贝", 610, 179, 130, 25},
    {control_id::export_addresses, "导出宝贝地址", 610, 214, 130, 25},
    {control_id::clear_items, "清空宝贝", 610, 249, 130, 25},
};

// Pause and stop share the rectangle of generate_package: 62 + 6 (gap) + 62 = 130 pixels, from x
// 610 to 740. The two sets must therefore not be visible together.
const button_spec export_buttons[] = {
    {control_id::generate_package, "生成淘宝数据包(CSV)", 610, 292, 130, 51},
    {control_id::pause, "暂停", 610, 292, 62, 51},
    {control_id::stop, "停止", 678, 292, 62, 51},
};

// Check boxes, placed on the borderless panel inside the group box.
const button_spec options[] = {
    {control_id::option_properties, "下载宝贝属性", 1, 9, 95, 20},
    {control_id::option_sku_images, "下载规格图片", 133, 9, 95, 20},
    {control_id::option_wireless_desc, "下载手机端宝贝描述", 267, 9, 138, 20},
    {control_id::option_remove_links, "删除宝贝描述中链接", 438, 9, 136, 20},
};

// Controls the enabling rules disable when no rows exist yet.
const control_id disabled_at_start[] = {
    control_id::select_all,       control_id::invert_selection, control_id::delete_selected,
    control_id::export_addresses, control_id::clear_items,      control_id::generate_package,
};

}  // namespace

main_window::main_window(workspace& space, qt_ports& to_user) : space_(space), ports_(to_user) {
    setWindowTitle(QString::fromUtf8(PRODUCT_NAME));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* area = new QWidget(this);
    setCentralWidget(area);
    build_menu();
    build_controls(area);
    build_status_bar();
    connect_commands();
    build_keyboard();
    apply_dialog_font(this);
    refresh_export_prices();
}

void main_window::build_controls(QWidget* area) {
    list_ = new item_list_view(space_.list(), area);
    place(list_, {6, 10, 598, 264}, grow_rule::list);
    list_->installEventFilter(this);
    for (const button_spec& b : buttons)
        place(add_button(area, b.id, QString::fromUtf8(b.caption), b.x, b.y, b.w, b.h),
              {b.x, b.y, b.w, b.h}, grow_rule::right_column);

    auto* group = new QGroupBox(QStringLiteral("设置"), area);
    place(group, {6, 287, 598, 56}, grow_rule::below);
    group->setStyleSheet(QString::fromLatin1(GROUP_BOX_STYLE));
    build_options(group);

    for (const button_spec& b : export_buttons)
        place(add_button(area, b.id, QString::fromUtf8(b.caption), b.x, b.y, b.w, b.h),
              {b.x, b.y, b.w, b.h}, grow_rule::right_below);
    controls_[control_id::pause]->hide();
    controls_[control_id::stop]->hide();

    progress_ = new QProgressBar(area);
    place(progress_, {6, 360, 733, 21}, grow_rule::below_wide);
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);

    log_ = new log_box(area);
    place(log_, {6, 392, 733, 140}, grow_rule::log);
    log_->installEventFilter(this);
    build_filter(area);

    for (control_id id : disabled_at_start) controls_[id]->setEnabled(false);
}

// Sets the designed rectangle and keeps it. Later layouts start from this copy and not from the
// widget's present geometry, so repeated resizing does not add up errors.
void main_window::place(QWidget* widget, layout_rect designed, grow_rule rule) {
    widget->setGeometry(designed.x, designed.y, designed.w, designed.h);
    placed_.push_back({widget, designed, rule});
}

void main_window::make_resizable() {
    designed_size_ = size();
    setMinimumSize(size());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resizable_ = true;
    fit_to_screen();
    apply_layout();
}

void main_window::fit_to_screen() {
    const QScreen* shown_on = screen();
    if (!resizable_ || !shown_on) return;
    const QRect area = shown_on->availableGeometry();
    // The frame is known once the window manager has framed the window; before, 0.
    const int frame = frameGeometry().height() - height();
    const int room = area.height() - frame;
    const int lowest = main_layout_fit_height(designed_size_.height(), room);
    setMinimumSize(designed_size_.width(), lowest);
    if (isMaximized() || isFullScreen() || height() <= room) return;
    resize(width(), lowest);
    if (frameGeometry().bottom() > area.bottom()) move(x(), area.top());
}

// The first time the window stands framed on its screen, its smallest size is fitted to it.
void main_window::fit_once_framed() {
    if (!resizable_ || fitted_framed_ || !isVisible() || frameGeometry() == geometry()) return;
    fitted_framed_ = true;
    fit_to_screen();
}

void main_window::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    fit_once_framed();
}

void main_window::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    fit_once_framed();
}

void main_window::apply_layout() {
    // Before make_resizable the window has its designed size: nothing grows.
    const layout_growth growth = resizable_ ? main_layout_growth(width() - designed_size_.width(),
                                                                 height() - designed_size_.height())
                                            : layout_growth{0, 0, 0};
    for (const placed_control& c : placed_) {
        layout_rect r = main_layout_place(c.designed, c.rule, growth);
        if (c.widget == list_ && filter_ && !filter_->isHidden()) {
            const list_and_filter split = main_layout_filter(r);
            r = split.list;
            filter_->setGeometry(split.filter.x, split.filter.y, split.filter.w, split.filter.h);
        }
        c.widget->setGeometry(r.x, r.y, r.w, r.h);
    }
}

void main_window::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    apply_layout();
}

// The options table is relative to the panel, not to the group: the first box, at 1,9 on a panel
// at 10,15, stands at 11,24 in the group. The boxes start checked.
void main_window::build_options(QGroupBox* group) {
    auto* panel = new QWidget(group);
    panel->setGeometry(10, 15, 578, 26);
    for (const button_spec& o : options) {
        auto* box = new QCheckBox(QString::fromUtf8(o.caption), panel);
        box->setGeometry(o.x, o.y, o.w, o.h);
        box->setChecked(true);
        controls_[o.id] = box;
    }
}

// Creates the button and registers it under its id; the parent widget owns it, and the map only
// refers to it.
QAbstractButton* main_window::add_button(QWidget* area, control_id id, const QString& caption,
                                         int x, int y, int w, int h) {
    auto* button = new QPushButton(caption, area);
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(false);
    controls_[id] = button;
    return button;
}

void main_window::build_status_bar() {
    QStatusBar* bar = statusBar();
    bar->setMinimumHeight(STATUS_MIN_HEIGHT);
    bar->setSizeGripEnabled(true);
    status_parts_[0] = new QLabel(this);
    status_parts_[0]->setFixedWidth(STATUS_PART0_WIDTH);
    status_parts_[1] = new QLabel(this);
    status_parts_[STATUS_PART_PACE] = new QLabel(this);
    bar->addWidget(status_parts_[0]);
    bar->addWidget(status_parts_[1], 1);
    bar->addWidget(status_parts_[STATUS_PART_PACE]);
    status_parts_[STATUS_PART_PACE]->hide();  // only while a load or an export runs
    show_row_count();
}

QAbstractButton* main_window::control(control_id id) const {
    // Uses find, because operator[] would add an entry for an unknown id.
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QString main_window::status_text(int part) const {
    return part >= 0 && part <= STATUS_PART_PACE ? status_parts_[part]->text() : QString();
}

void main_window::status_log(const QString& text) {
    log_->append_line(text);
}

void main_window::set_status_text(int part, const QString& text) {
    // A part outside the array is ignored here, and status_text answers it with an empty string.
    if (part < 0 || part > STATUS_PART_PACE) return;
    status_parts_[part]->setText(text);
    if (part == STATUS_PART_PACE) status_parts_[part]->setVisible(!text.isEmpty());
}

void main_window::show_row_count() {
    set_status_text(0, QString::fromStdString(shown_count_text(
                           list_->shown_total(), list_->row_total(), list_->filtering())));
}

export_options main_window::checked_options() const {
    export_options chosen;
    chosen.properties = controls_.at(control_id::option_properties)->isChecked();
    chosen.sku_images = controls_.at(control_id::option_sku_images)->isChecked();
    chosen.wireless_desc = controls_.at(control_id::option_wireless_desc)->isChecked();
    chosen.remove_links = controls_.at(control_id::option_remove_links)->isChecked();
    return chosen;
}

void main_window::update_main_controls() {
    list_->catch_up();
    // While a filter is active the commands see the shown rows only.
    const int rows = list_->filtering() ? list_->shown_total() : list_->row_total();
    const int selected = list_->selected_count();
    const export_phase phase = space_.phase();
    const bool can_undo = space_.list().can_undo();
    const main_control_states states =
        main_control_rules(rows, selected, phase, closing_, can_undo);
    controls_[control_id::add_items]->setEnabled(states.add_items);
    controls_[control_id::add_category]->setEnabled(states.add_items);
    controls_[control_id::select_all]->setEnabled(states.select_all);
    controls_[control_id::invert_selection]->setEnabled(states.invert_selection);
    controls_[control_id::delete_selected]->setEnabled(states.delete_selected);
    // These two act on every row, shown or not.
    const main_control_states every =
        main_control_rules(list_->row_total(), selected, phase, closing_, can_undo);
    controls_[control_id::export_addresses]->setEnabled(every.with_rows);
    controls_[control_id::clear_items]->setEnabled(every.with_rows);
    for (const button_spec& o : options) controls_[o.id]->setEnabled(states.options);
    // The export reads the rules when it starts; they are not changed under it.
    rules_action_->setEnabled(states.rules_menu);
    undo_action_->setEnabled(states.undo);
    QAbstractButton* generate = controls_[control_id::generate_package];
    generate->setVisible(states.generate_shown);
    generate->setEnabled(states.generate_enabled);
    QAbstractButton* pause = controls_[control_id::pause];
    pause->setVisible(states.pause_shown);
    pause->setEnabled(states.pause_enabled);
    pause->setText(states.pause_says_resume ? QStringLiteral("继续") : QStringLiteral("暂停"));
    controls_[control_id::stop]->setVisible(states.stop_shown);
    controls_[control_id::stop]->setEnabled(states.stop_enabled);
    close_enabled_ = states.close_enabled;
    char text[64];
    selection_text(selected, text, sizeof text);
    set_status_text(1, QString::fromUtf8(text));
}
