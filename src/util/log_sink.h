// Where the lower layers (the network code) send a log line: the program's log port, once
// start-up has installed it. Without a sink the line is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Receives the log lines, from any thread.
struct log_sink {
    virtual ~log_sink() = default;
    virtual void take_line(const std::string& gbk_text) = 0;
};

// `text` (GBK or UTF-8) with every C0 control byte but TAB, CR and LF, and DEL, written as
// "\x1b": item data may carry such bytes, and a log box or terminal must show them, not obey
// them. Neither encoding has such a byte inside a character (a GBK trail byte is 0x40 or
// above, never 0x7F), so text stays whole. Applying it twice changes nothing more.
std::string escape_control_bytes(std::string_view text);

// Installs the sink (the caller's, alive until removed); null removes it.
void set_log_sink(log_sink* sink);
// Passes the line, its control bytes escaped, to the sink, if one is installed; on a thread with a
// log_capture in force, appends it to that capture instead.
void log_line(const char* gbk_text);

// While alive, the log lines of the constructing thread are collected in `lines` instead of
// reaching the sink, so that work done ahead on another thread can have its lines shown later,
// in their place. Captures nest; the innermost one collects.
class log_capture {
  public:
    explicit log_capture(std::vector<std::string>* lines);
    ~log_capture();
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

  private:
    std::vector<std::string>* previous_;
};
