// The narrow ports through which start-up, the runs and the commands reach the user. The desktop
// program implements them on the GUI thread (a call from another thread waits there until it
// has run, as a synchronous window message would), the command line on the console, the tests
// with recording fakes. No port reads or changes the item list: the list is the workspace's
// (model/item_list.h), and a view observes it. Texts are GBK unless a field says otherwise.
#pragma once

#include <string>

#include "util/log_sink.h"

// The answers of a question or notice, by name.
enum class answer { ok, cancel, yes, no };
enum class box_icon { information, warning, error, question };
enum class box_buttons { ok, yes_no, yes_no_cancel };

// One question or notice.
struct prompt {
    std::string title;
    box_icon icon = box_icon::information;
    box_buttons buttons = box_buttons::ok;
    std::string text;
    // The button Enter presses; ok for a notice, yes for a question unless a safer one is named.
    answer preferred = answer::yes;
};

// The log: "%H:%M:%S text" lines, from any thread, in the order of the calls. As the lower
// layers' sink it takes their lines too (route_log_lines).
struct log_port : log_sink {
    virtual void log(const std::string& text) = 0;
    void take_line(const std::string& gbk_text) final { log(gbk_text); }
};

// Questions and notices, from any thread; the call returns the answer given.
struct prompt_port {
    virtual ~prompt_port() = default;
    virtual answer ask(const prompt& question) = 0;
};

// The parts of the status bar a run writes.
enum class status_part {
    position = 1,  // which item a load is on ("添加宝贝: 3/20...")
    pace = 2,      // how far a run has got and how long the rest should take; empty when none
};

// The status bar's run parts and the progress bar.
struct progress_port {
    virtual ~progress_port() = default;
    virtual void set_status(status_part part, const std::string& text) = 0;
    virtual void set_range(int low, int high) = 0;
    virtual void set_pos(int pos) = 0;
};

// Where a file is to be written. Texts UTF-8.
struct save_request {
    std::string title;        // "淘宝数据包(CSV) 保存到..."
    std::string filter_text;  // "csv文件 (*.csv)"
    std::string suffix;       // "csv": added to a name without it
};
struct file_port {
    virtual ~file_port() = default;
    // True with the chosen path and its folder (UTF-8); false when the choice was cancelled.
    virtual bool choose_save_path(const save_request& request, std::string* path,
                                  std::string* folder) = 0;
};

// What the desktop's shell does for the program.
struct shell_port {
    virtual ~shell_port() = default;
    // An address in the user's web browser.
    virtual void open_address(const std::string& address) = 0;
    // The folder of a file (UTF-8 path) in the file manager.
    virtual void show_in_file_manager(const std::string& path) = 0;
    virtual void set_title(const std::string& title) = 0;
};

// A run (a load, an export, a package import) started, moved or ended: whoever shows the
// commands reads the workspace's state again. From any thread.
struct run_port {
    virtual ~run_port() = default;
    virtual void run_changed() = 0;
};

// The ports a program hands its workspace and its runs. Each may be shared by several.
struct ports {
    log_port* log = nullptr;
    prompt_port* prompt = nullptr;  // questions over the main window
    progress_port* progress = nullptr;
    file_port* files = nullptr;
    shell_port* shell = nullptr;
    run_port* runs = nullptr;
};

// Every port at once, as nobody there would answer: log lines dropped, a notice taken (OK), a
// question answered No, no file chosen, nothing shown. The programs without windows, the
// benchmarks and the fuzz harnesses start from it and override what they report.
class quiet_ports : public log_port,
                    public prompt_port,
                    public progress_port,
                    public file_port,
                    public shell_port,
                    public run_port {
  public:
    // All of them, as one set.
    ports all() { return {this, this, this, this, this, this}; }

    void log(const std::string&) override {}
    answer ask(const prompt& question) override {
        return question.buttons == box_buttons::ok ? answer::ok : answer::no;
    }
    void set_status(status_part, const std::string&) override {}
    void set_range(int, int) override {}
    void set_pos(int) override {}
    bool choose_save_path(const save_request&, std::string*, std::string*) override {
        return false;
    }
    void open_address(const std::string&) override {}
    void show_in_file_manager(const std::string&) override {}
    void set_title(const std::string&) override {}
    void run_changed() override {}
};

// A notice: its title a UTF-8 literal, its text GBK, an OK button.
prompt notice(const char* utf8_title, box_icon icon, const std::string& gbk_text);

// Sends the lines the lower layers log without a port of their own (the network code's, the
// window's helpers') to `log`, from any thread; null drops them. The program's main sets it.
void route_log_lines(log_port* log);
