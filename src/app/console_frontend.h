// The front end of the programs without windows (baobei-cli, the offscreen browser harvest):
// stamped log lines on one stream, boxes on standard error with the answer nobody-there gives,
// an item list in memory.
#pragma once

#include <cstdio>

#include "common/windowless_frontend.h"

struct console_frontend : listed_frontend {
    FILE* log_stream = stderr;   // where log lines go; standard output is kept for results
    bool print_answers = false;  // a question's box is followed by "-> ANSWER"

    void status_log(const char* text) override;
    int get_check(control_id id) override;
    int message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                    const char* text) override;
    int show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                         char* path, int path_size, char* folder, int folder_size) override;
    // Exits with the code; a 0 that ends the command before its job is done becomes 1.
    void end_process(int exit_code) override;

  protected:
    // The answer to a box: OK to a notice, No to a question (nobody to ask: leave things be).
    virtual int answer_box(box_icon icon, box_buttons buttons);
};
