/*
 * Holds process-wide state: atomics start at zero or null, while the directory text and front-end
 * pointer are plain globals without a lock.
 */
#include "app/shared_state.h"

#include <string>

#include "app/frontend.h"

std::atomic<int> worker_state{0};
std::atomic<int> package_worker_state{0};
std::atomic<int> write_on_stop{0};
std::atomic<int> exit_after_stop{0};
std::atomic<ptr_array*> property_filter_list{nullptr};

namespace {
std::string g_app_dir = ".";
frontend* g_frontend = nullptr;
}  // namespace

const char* app_dir() { return g_app_dir.c_str(); }
// Null selects "."; pointers returned earlier by app_dir() must not be used afterwards.
void set_app_dir(const char* dir) { g_app_dir = dir ? dir : "."; }

frontend* app_frontend() { return g_frontend; }
void set_app_frontend(frontend* front) { g_frontend = front; }
