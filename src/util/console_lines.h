// Lines for a terminal: the programs without windows print log lines and box texts this way.
#pragma once

#include <cstdio>
#include <string>

// `text` with every CR that precedes an LF taken out: CR LF as a plain line break.
std::string without_carriage_returns(const std::string& text);
// `text` as a terminal should get it: CR LF as a plain line break, control bytes escaped
// (escape_control_bytes).
std::string terminal_text(const std::string& text);
// "%H:%M:%S " and `utf8_text` (as terminal_text gives it) as one line on `out`, and in the log
// file when one is started.
void print_stamped_line(FILE* out, const std::string& utf8_text);
