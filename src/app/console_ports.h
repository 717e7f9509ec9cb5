// The ports of the programs without windows (baobei-cli, the offscreen browser harvest): stamped
// log lines on one stream, boxes on standard error with the answer nobody-there gives, and
// nothing for what only a window shows.
#pragma once

#include <cstdio>

#include "common/ports.h"

class console_ports : public log_port,
                      public prompt_port,
                      public progress_port,
                      public file_port,
                      public shell_port,
                      public run_port {
  public:
    FILE* log_stream = stderr;   // where log lines go; standard output is kept for results
    bool print_answers = false;  // a question's box is followed by "-> ANSWER"

    // All of them, as one set.
    ports all();

    void log(const std::string& text) override;
    // "TITLE: TEXT" on standard error, then the answer_for the box.
    answer ask(const prompt& question) override;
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

  protected:
    // The answer to a box: OK to a notice, No to a question (nobody to ask: leave things be).
    virtual answer answer_for(const prompt& question);
};

// The name a console prints for an answer: "yes", "no", "cancel", "ok".
const char* answer_name(answer given);
