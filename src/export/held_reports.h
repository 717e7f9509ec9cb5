// A log for work done ahead of its turn: it holds the lines the work reports and passes them to
// the real log, in order, when the worker reaches that work.
#pragma once

#include <string>
#include <vector>

#include "common/ports.h"

class held_reports : public log_port {
  public:
    explicit held_reports(log_port* real) : real_(real) {}

    // Held.
    void log(const std::string& text) override { held_.push_back(text); }

    // Passes the held lines to the real log in the order they came, and forgets them.
    void replay() {
        std::vector<std::string> lines;
        lines.swap(held_);
        for (const std::string& line : lines) real_->log(line);
    }

  private:
    log_port* real_;
    std::vector<std::string> held_;
};
