#include "common/shared_state.h"

#include <string>

#include "common/frontend.h"
#include "util/log_sink.h"

ptr_array* property_filter_list = nullptr;

namespace {
std::string g_app_dir = ".";
frontend* g_frontend = nullptr;
}  // namespace

const char* app_dir() {
    return g_app_dir.c_str();
}
void set_app_dir(const char* dir) {
    g_app_dir = dir ? dir : ".";
}

namespace {
// The network code's log lines go to the front end in force.
void log_to_frontend(const char* text) {
    if (g_frontend) g_frontend->status_log(text);
}
}  // namespace

frontend* app_frontend() {
    return g_frontend;
}
void set_app_frontend(frontend* front) {
    g_frontend = front;
    set_log_sink(front ? log_to_frontend : nullptr);
}
