#include "util/log_sink.h"

#include <atomic>

namespace {
std::atomic<log_sink> g_sink{nullptr};
}  // namespace

void set_log_sink(log_sink sink) {
    g_sink = sink;
}

void log_line(const char* gbk_text) {
    log_sink sink = g_sink.load();
    if (sink && gbk_text) sink(gbk_text);
}
