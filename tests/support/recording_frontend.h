// A front end for tests: records every call, keeps the item list in memory, and answers
// message boxes from a script (then with a default answer).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/frontend.h"
#include "common/item_row.h"

struct recorded_box {
    box_owner owner;
    std::string title;  // GBK, as passed
    box_icon icon;
    box_buttons buttons;
    std::string text;
};

struct recording_frontend : frontend {
    std::mutex lock;
    std::vector<std::string> log;         // status_log texts (GBK), without time stamps
    std::vector<item_row*> rows;          // owned
    std::vector<std::string> row_status;  // column "状态" per row
    std::string status_parts[3];          // 0, 1 and STATUS_PART_PACE
    std::vector<std::string> pace_texts;  // every text of STATUS_PART_PACE, in order
    std::vector<recorded_box> boxes;
    std::deque<int> answers;  // answers for the next boxes, in order
    int default_answer = ANSWER_NO;
    int progress_low = 0, progress_high = 0, progress_pos = 0;
    std::vector<std::pair<int, bool>> shown, enabled;  // control_show / control_enable calls
    std::vector<std::pair<int, std::string>> captions;
    int checks[4] = {1, 1, 1, 1};  // option check boxes 36111..36114
    std::string title;
    std::vector<std::string> opened_pages, file_manager_paths;
    std::string save_path;  // answer of show_save_dialog; empty: cancelled
    int save_dialogs = 0;
    std::vector<int> exit_codes;  // end_process calls
    std::vector<std::pair<box_owner, int>> loader_ends;
    int update_calls = 0;

    ~recording_frontend() override;

    // Frees the rows and empties the list.

    void clear_rows();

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
    void control_show(control_id id, bool shown_now) override;
    void control_enable(control_id id, bool enabled_now) override;
    void control_set_text(control_id id, const char* text) override;
    int get_check(control_id id) override;
    void set_window_title(const char* text) override;
    int message_box(box_owner owner, const char* box_title, box_icon icon, box_buttons buttons,
                    const char* text) override;
    int show_save_dialog(const char* dialog_title, const char* filter_text, const char* pattern,
                         char* path, int path_size, char* folder, int folder_size) override;
    void open_web_page(const char* address) override;
    void show_in_file_manager(const char* path) override;
    void end_process(int exit_code) override;
    void notify_loader_end(box_owner owner, int stopped) override;

    // Test helpers.
    void add_row(const char* id, const char* row_title = "", const char* price = "");
    bool logged(const std::string& gbk_text);  // some log line equals the text
};

// GBK form of a UTF-8 literal, for comparing with what the program logs and shows.
std::string gbk(const char* utf8);
// UTF-8 form of a GBK text, for readable failure messages.
std::string utf8(const std::string& gbk_text);
