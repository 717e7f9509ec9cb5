// Process-wide state shared between the windows and the workers. The integers are atomics so
// that a worker reading a stop request made on the GUI thread is well-defined.
#pragma once

#include <atomic>

struct ptr_array;

inline constexpr double APP_VERSION = 3.2;
inline constexpr const char* PRODUCT_NAME = "澜星淘宝宝贝复制工具";  // UTF-8; convert for GBK use

// The item loading worker's run, between the two add dialogs and the worker.
enum class loader_state { idle = 0, running = 1, stop_requested = 2 };
// The package worker's run, between the main window and the worker.
enum class export_state { idle = 0, running = 1, paused = 2, stopping = 3 };

extern std::atomic<loader_state> worker_state;
extern std::atomic<export_state> package_worker_state;
extern std::atomic<int> write_on_stop;
extern std::atomic<int> exit_after_stop;
// Property ids the package may carry, set once by the startup exchange; null when absent.
extern std::atomic<ptr_array*> property_filter_list;

// The program directory, set once at start-up (UTF-8 path, no trailing "/" except the root).
const char* app_dir();
void set_app_dir(const char* dir);
