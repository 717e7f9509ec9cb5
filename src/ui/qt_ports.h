// The ports of the desktop program: every call runs on the GUI thread, and a call from another
// thread waits until it has run there. Texts cross here: GBK from the program, UTF-16 in the
// widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "common/ports.h"

class main_window;

// Questions and notices over one window (a dialog, or the main window when it is null).
class qt_prompt : public QObject, public prompt_port {
  public:
    // Create on the GUI thread. `owner` may be null: the main window of `ports`, once it has one.
    qt_prompt(QWidget* owner, const class qt_ports* fallback);
    answer ask(const prompt& question) override;

  private:
    QPointer<QWidget> owner_;
    const qt_ports* fallback_;
};

class qt_ports : public QObject,
                 public log_port,
                 public progress_port,
                 public file_port,
                 public shell_port,
                 public run_port {
    Q_OBJECT
  public:
    // Create on the GUI thread. The window may be set later (start-up boxes come first).
    qt_ports();

    void set_main_window(main_window* window);
    QWidget* main_window_widget() const;
    // All of them, with the questions over the main window.
    ports all();

    void log(const std::string& text) override;
    void set_status(status_part part, const std::string& text) override;
    void set_range(int low, int high) override;
    void set_pos(int pos) override;
    bool choose_save_path(const save_request& request, std::string* path,
                          std::string* folder) override;
    void open_address(const std::string& address) override;
    void show_in_file_manager(const std::string& path) override;
    void set_title(const std::string& title) override;
    // Queued, and many at once taken as one: the window reads the workspace when it gets to it.
    void run_changed() override;

  private:
    QPointer<main_window> window_;
    qt_prompt main_prompt_;
    bool update_due_ = false;  // GUI thread only
};

// Ends the program with `exit_code`: on the GUI thread with an event loop running, the loops are
// asked to end; before any loop runs the process ends here.
void end_program(int exit_code);
// Replaces the end of the program by a call of `hook` (tests); an empty function restores it.
void set_end_program_hook(std::function<void(int exit_code)> hook);
