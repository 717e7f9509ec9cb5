// The main window: item list, command buttons, export options, progress bar, log box, status
// bar and the menu. A thin view of its workspace: the list is the workspace's, the commands call
// it, and the buttons follow its state. Its methods run on the GUI thread; runs reach it through
// the ports (ui/qt_ports.h).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <vector>

#include "app/main_layout.h"
#include "ui/control_ids.h"

class QAbstractButton;
class QAction;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class item_list_view;
class log_box;
class qt_ports;
class workspace;
struct export_options;
struct export_result;

// The status bar part that shows a run's pace, shown only while it holds a text.
inline constexpr int STATUS_PART_PACE = 2;

class main_window : public QMainWindow {
    Q_OBJECT
  public:
    // `space` and `to_user` outlive the window.
    main_window(workspace& space, qt_ports& to_user);
    ~main_window() override;

    workspace& space() const { return space_; }
    qt_ports& to_user() const { return ports_; }
    item_list_view* list() const { return list_; }
    log_box* log() const { return log_; }
    QProgressBar* progress() const { return progress_; }
    // A button or check box by its command id; null for an unknown id.
    QAbstractButton* control(control_id id) const;
    // Parts 0 and 1, and the pace of a load or an export (STATUS_PART_PACE), shown only while it
    // holds a text.
    QString status_text(int part) const;
    // The four options as their check boxes stand.
    export_options checked_options() const;

    // "HH:MM:SS text" into the log box.
    void status_log(const QString& text);
    void set_status_text(int part, const QString& text);
    // "%d 个宝贝" into status part 0 ("显示 N / M 个宝贝" while a filter is active).
    void show_row_count();
    // The enabling rules, the export's buttons and the selection text into status part 1.
    void update_main_controls();
    // From its size now (the designed one) the window may grow and be maximised; the list and
    // the log take the new room. The designed size stays the smallest where the screen has room
    // for it; on a lower screen the smallest (and, when it came taller, the window's) height is
    // what fits, the log and the list giving up rows (app/main_layout.h). Fitted again once the
    // window manager has framed the window.
    void make_resizable();

    // The list commands.
    void select_all();
    void invert_selection();
    void delete_selected();
    void clear_items();
    // "导出选中的宝贝" (the list's context menu): the export of the selected rows only.
    void export_selected();
    // "生成淘宝数据包(CSV)": every row, or the shown ones while a filter is active.
    void export_all();
    // The title filter box ("筛选标题", Ctrl+F): shown with the focus; hidden with its text
    // cleared (Escape), every row shown again.
    void show_filter();
    void hide_filter();
    QLineEdit* filter_box() const { return filter_; }
    // The export price column follows the rules in force now.
    void refresh_export_prices();
    // Shows the list kept in sql.db ("已恢复 N 个宝贝"); from then on every change of the list
    // is kept there, the changes of a quarter second together.
    void restore_list();
    // Writes the list to sql.db now when a change is not written yet.
    void save_list();
    // Puts the rows of the last removal back in their places ("撤销删除", Ctrl+Z); nothing while
    // an export runs or when there is nothing to undo.
    void undo_removal();
    // Writes the item page addresses of all rows to `path` (UTF-8); "fopen() error!" when the
    // file cannot be opened. Returns the write_address_file result.
    int export_addresses_to(const QString& path);

    // The menu commands.
    void create_shortcut_command();
    void about_command();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void build_controls(QWidget* area);
    void build_options(QGroupBox* group);
    void build_menu();
    void build_status_bar();
    void connect_commands();
    // Tab order and F10.
    void build_keyboard();
    void open_menu_bar();
    bool menu_bar_key(QKeyEvent* key);
    QAbstractButton* add_button(QWidget* area, control_id id, const QString& caption, int x, int y,
                                int w, int h);
    void export_addresses_command();
    void open_selected_item();
    void removed(size_t rows);
    void list_menu(const QPoint& at);
    // The row F2 and "编辑宝贝..." edit: the current one, else the first selected; -1 none.
    int edited_row() const;
    void place(QWidget* widget, layout_rect designed, grow_rule rule);
    void apply_layout();
    void fit_to_screen();
    void fit_once_framed();
    void build_filter(QWidget* area);
    void filter_changed(const QString& text);
    // Starts the export of `places` (empty: every row).
    void start_export(std::vector<int> places);
    // The export's end, on the GUI thread.
    void export_ended(const export_result& result);
    // Keeps the list and the window's place, then ends the program with `exit_code`.
    void close_program(int exit_code);

    workspace& space_;
    qt_ports& ports_;
    item_list_view* list_ = nullptr;
    log_box* log_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_parts_[3] = {nullptr, nullptr, nullptr};
    QLineEdit* filter_ = nullptr;            // the title filter, hidden until asked for
    QAction* hide_filter_action_ = nullptr;  // Escape, while the filter box is shown
    QPointer<QWidget> menu_left_from_;       // where the focus was when F10 opened the menu bar
    std::map<control_id, QAbstractButton*> controls_;
    QAction* rules_action_ = nullptr;  // "导出规则": only while no export runs
    QAction* undo_action_ = nullptr;   // "撤销删除": while no export runs and a removal is kept
    struct placed_control {
        QWidget* widget;
        layout_rect designed;
        grow_rule rule;
    };
    std::vector<placed_control> placed_;
    bool resizable_ = false;
    QSize designed_size_;         // the size make_resizable found: where every control was designed
    bool fitted_framed_ = false;  // fitted to the screen with the window manager's frame known
    bool keeping_list_ = false;   // list changes go to sql.db (after restore_list)
    bool list_save_due_ = false;
    bool close_enabled_ = true;
    bool closing_ = false;  // closed during an export: the program ends after it
};
