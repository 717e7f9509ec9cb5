// Process-wide state shared between the windows and the workers. The integers are atomics so
// that a worker reading a stop request made on the GUI thread is well-defined.
#pragma once

#include <atomic>

struct ptr_array;

inline constexpr double APP_VERSION = 3.2;
inline constexpr const char* PRODUCT_NAME = "澜星淘宝宝贝复制工具";  // UTF-8; convert for GBK use

// Item loading worker: 0 idle, 1 running, 2 stop requested.
extern std::atomic<int> worker_state;
// Package worker: 0 idle, 1 running, 2 paused, 3 stopping.
extern std::atomic<int> package_worker_state;
extern std::atomic<int> write_on_stop;
extern std::atomic<int> exit_after_stop;
// Property ids the package may carry, set once by the startup exchange; null when absent.
extern std::atomic<ptr_array*> property_filter_list;

// The program directory, set once at start-up (UTF-8 path, no trailing "/" except the root).
const char* app_dir();
void set_app_dir(const char* dir);
