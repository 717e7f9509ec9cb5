/*
 * Prepares text for a terminal and prints it behind a time stamp, handing the same stamp and text
 * to the log file.
 */
#include "util/console_lines.h"

#include "util/digest.h"
#include "util/log_file.h"
#include "util/log_sink.h"

namespace {

constexpr int STAMP_SIZE = 16;  // "%H:%M:%S" and its terminator, with room

}  // namespace

std::string without_carriage_returns(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Drops a CR only directly before an LF: "a\r\r\nb" becomes "a\r\nb", and a lone CR stays.
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string terminal_text(const std::string& text) {
    return escape_control_bytes(without_carriage_returns(text));
}

void print_stamped_line(FILE* out, const std::string& utf8_text) {
    char stamp[STAMP_SIZE] = "";
    format_time_now(stamp, sizeof stamp);
    const std::string text = terminal_text(utf8_text);
    fprintf(out, "%s %s\n", stamp, text.c_str());
    log_file_append(stamp, text);
}
