// The ports of the programs without windows (baobei-cli, the offscreen browser harvest): stamped
// log lines on one stream, boxes on standard error with the answer nobody-there gives, and
// nothing for what only a window shows.
#pragma once

#include <cstdio>

#include "common/ports.h"

class console_ports : public quiet_ports {
  public:
    FILE* log_stream = stderr;   // where log lines go; standard output is kept for results
    bool print_answers = false;  // a question's box is followed by "-> ANSWER"

    void log(const std::string& text) override;
    // "TITLE: TEXT" on standard error, then the answer_for the box.
    answer ask(const prompt& question) override;

  protected:
    // The answer to a box: OK to a notice, No to a question (nobody to ask: leave things be).
    virtual answer answer_for(const prompt& question) { return quiet_ports::ask(question); }
};

// The name a console prints for an answer: "yes", "no", "cancel", "ok".
const char* answer_name(answer given);
