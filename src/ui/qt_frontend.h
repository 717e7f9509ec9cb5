// The front end of the desktop program: every call runs on the GUI thread, and a call from
// another thread waits until it has run there (the workers' synchronous window messages).
// Texts cross here: GBK from the program, UTF-16 in the widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <type_traits>

#include "common/frontend.h"

class QWidget;
class main_window;

class qt_frontend : public QObject, public frontend {
    Q_OBJECT
  public:
    // Create on the GUI thread. `window` may be set later (start-up boxes come first).
    explicit qt_frontend(main_window* window = nullptr);

    void set_main_window(main_window* window);
    // The exit code asked for by end_process, -2 when none was.
    int requested_exit() const { return requested_exit_; }

    void status_log(const char* text) override;
    void list_append_row(item_row* row) override;
    int list_row_count() override;
    item_row* list_row_at(int index) override;
    void list_set_status(int index, const char* text) override;
    void list_ensure_visible(int index) override;
    void set_status_text(int part, const char* text) override;
    void show_row_count() override;
    void update_main_controls() override;
    void progress_set_range(int low, int high) override;
    void progress_set_pos(int pos) override;
    void control_show(control_id id, bool shown) override;
    void control_enable(control_id id, bool enabled) override;
    void control_set_text(control_id id, const char* text) override;
    int get_check(control_id id) override;
    void set_window_title(const char* text) override;
    int message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                    const char* text) override;
    int show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                         char* path, int path_size, char* folder, int folder_size) override;
    void open_web_page(const char* address) override;
    void show_in_file_manager(const char* path) override;
    void end_process(int exit_code) override;
    void notify_loader_end(box_owner owner, int stopped) override;

  private:
    // Runs `work` on the GUI thread and returns its result, waiting when called elsewhere.
    template <class F>
    auto on_gui(F work) -> decltype(work());
    // The main window for its own boxes and those without an owner; the dialog registered for
    // the others (ui/dialog_owners.h).
    QWidget* owner_widget(box_owner owner) const;

    QPointer<main_window> window_;
    int requested_exit_ = -2;
};
