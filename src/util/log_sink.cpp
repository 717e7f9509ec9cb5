#include "util/log_sink.h"

#include <atomic>

namespace {
std::atomic<log_sink> g_sink{nullptr};
thread_local std::vector<std::string>* t_capture = nullptr;
}  // namespace

void set_log_sink(log_sink sink) {
    g_sink = sink;
}

void log_line(const char* gbk_text) {
    if (!gbk_text) return;
    if (t_capture) {
        t_capture->emplace_back(gbk_text);
        return;
    }
    log_sink sink = g_sink.load();
    if (sink) sink(gbk_text);
}

log_capture::log_capture(std::vector<std::string>* lines) : previous_(t_capture) {
    t_capture = lines;
}

log_capture::~log_capture() {
    t_capture = previous_;
}
