/*
 * Escapes a log line's control bytes, then routes it to the calling thread's capture if one is
 * set, else to the one sink all threads share.
 */
#include "util/log_sink.h"

#include <atomic>

namespace {
std::atomic<log_sink*> g_sink{nullptr};
thread_local std::vector<std::string>* t_capture = nullptr;

constexpr unsigned char DEL = 0x7F;

bool shown_escaped(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == DEL;
}
}  // namespace

std::string escape_control_bytes(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!shown_escaped(byte)) {
            out += c;
            continue;
        }
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

void set_log_sink(log_sink* sink) {
    g_sink = sink;
}

void log_line(const char* gbk_text) {
    if (!gbk_text) return;
    const std::string line = escape_control_bytes(gbk_text);
    if (t_capture) {
        t_capture->push_back(line);
        return;
    }
    // Loaded once, so the null test and the call use the same pointer even if set_log_sink runs
    // between them.
    if (log_sink* sink = g_sink.load()) sink->take_line(line);
}

log_capture::log_capture(std::vector<std::string>* lines) : previous_(t_capture) {
    t_capture = lines;
}

log_capture::~log_capture() {
    // Puts the outer capture back, so nested captures must end in reverse order, on the thread
    // that made them.
    t_capture = previous_;
}
