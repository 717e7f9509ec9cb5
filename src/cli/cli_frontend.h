// The front end of baobei-cli: log lines on standard output in UTF-8 with their time stamps,
// boxes on standard error, questions answered by the command's options, the item list in memory.
// One object serves a whole command: start-up, the item loading worker and the export.
#pragma once

#include <string>
#include <vector>

#include "app/console_frontend.h"

// The answer to an item that could not be loaded.
enum class failure_answer { retry, skip, cancel };

// The answer to the export's question after pictures failed in a row for want of a connection:
// stop and write the finished items (the desktop program's Yes), or go on (its Cancel).
enum class dead_host_answer { stop, go_on };

// Retries of one item before a retry answer turns into skip, so a lasting failure cannot loop.
inline constexpr int CLI_RETRY_LIMIT = 3;

// The four export options of the main window's check boxes, all ticked by default.
struct export_choices {
    bool properties = true;     // "下载宝贝属性"
    bool sku_images = true;     // "下载规格图片"
    bool wireless_desc = true;  // "下载手机端宝贝描述"
    bool remove_links = true;   // "删除宝贝描述中链接"
};

// Log lines go to standard output (the console front end's stream), boxes to standard error.
struct cli_frontend : console_frontend {
    failure_answer on_failure = failure_answer::skip;
    dead_host_answer on_dead_host = dead_host_answer::stop;
    std::string out_path;      // the answer of the save dialog (UTF-8, absolute); empty: none
    export_choices options;    // the answers of the four check boxes
    int loader_stopped = 0;    // 1 when the last run was stopped
    bool error_shown = false;  // an error box was shown
    // The package summary of `copy --out`, printed once as the command's last line, whatever
    // ends it.
    bool summary_due = false;    // --out given and the summary not printed yet
    int items_requested = 0;     // distinct item ids the command asked for
    int items_written = 0;       // item lines in the package written
    int items_without_main = 0;  // of those, the lines without a main picture

    // The answer given to the loader's question now (retry limited per item).
    int failure_reply();
    // Prints the summary line when due. The status the command ends with: `status`, made
    // CLI_STATUS_FAILED after an error box, CLI_STATUS_INCOMPLETE when items are missing from
    // the package or lack a main picture.
    int finish(int status);

    cli_frontend() {
        log_stream = stdout;
        print_answers = true;
    }

    void set_status_text(int part, const char* text) override;
    int get_check(control_id id) override;
    // Notes whose question it is: the export's (the main window's) or the loader's.
    int message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                    const char* text) override;
    int show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                         char* path, int path_size, char* folder, int folder_size) override;
    // Prints the summary when due and exits with the code; a 0 that ends the command before its
    // job is done becomes 1.
    void end_process(int exit_code) override;
    void notify_loader_end(box_owner owner, int stopped) override;

  protected:
    // Notes an error box; a failed item and the export's question are answered by the command's
    // options.
    int answer_box(box_icon icon, box_buttons buttons) override;

  private:
    std::string progress_;      // status part 1: which item the loader is on
    int retries_ = 0;           // retries answered for that item
    bool export_asks_ = false;  // the box being answered is the export's
};

// Prints "HH:MM:SS text" (text UTF-8, CR LF as line breaks) on standard output.
void cli_print_log_line(const std::string& utf8_text);

// A path made absolute against the current folder (start-up moves to the program's folder).
std::string cli_absolute_path(const std::string& path);
