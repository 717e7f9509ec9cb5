// Ports for tests: one object records every call of every port, answers questions from a script
// (then with a default answer), and answers the file choice with a set path.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/ports.h"
#include "support/test_text.h"

struct recorded_box {
    std::string title;  // GBK, as passed
    box_icon icon;
    box_buttons buttons;
    std::string text;
    answer preferred;
};

class recording_ports : public log_port,
                        public prompt_port,
                        public progress_port,
                        public file_port,
                        public shell_port,
                        public run_port {
  public:
    std::mutex lock;
    std::vector<std::string> log_lines;   // log texts (GBK), without time stamps
    std::string status_parts[3];          // status_part::position and ::pace by number
    std::vector<std::string> pace_texts;  // every text of the pace part, in order
    std::vector<recorded_box> boxes;
    std::deque<answer> answers;  // answers for the next questions, in order
    answer default_answer = answer::no;
    int progress_low = 0, progress_high = 0, progress_pos = 0;
    std::string title;
    std::vector<std::string> opened_pages, file_manager_paths;
    std::string save_path;  // the file choice's answer; empty: cancelled
    int save_dialogs = 0;
    int run_changes = 0;

    // Every port, as one set.
    ports all();

    void log(const std::string& text) override;
    answer ask(const prompt& question) override;
    void set_status(status_part part, const std::string& text) override;
    void set_range(int low, int high) override;
    void set_pos(int pos) override;
    bool choose_save_path(const save_request& request, std::string* path,
                          std::string* folder) override;
    void open_address(const std::string& address) override;
    void show_in_file_manager(const std::string& path) override;
    void set_title(const std::string& text) override;
    void run_changed() override;

    // Whether some log line equals the text (GBK).
    bool logged(const std::string& gbk_text);
    // Whether some log line holds the text (GBK).
    bool logged_part(const std::string& gbk_fragment);
    // The log lines so far in UTF-8, one a line.
    std::string log_text();
};
