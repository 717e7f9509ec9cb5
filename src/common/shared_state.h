// Start-up data shared by the whole process, set once before any run starts: the product's
// name and version, the program folder and the property filter of the startup exchange. No run
// state lives here: each run (an item load, an export, a harvest) is an object of whoever
// starts it.
#pragma once

struct ptr_array;

inline constexpr double APP_VERSION = 3.2;
inline constexpr const char* PRODUCT_NAME = "澜星淘宝宝贝复制工具";  // UTF-8; convert for GBK use

// Property ids the package may carry, set once by the startup exchange before any run starts
// (so every worker thread, started later, sees it); null when absent.
extern ptr_array* property_filter_list;

// The program directory, set once at start-up (UTF-8 path, no trailing "/" except the root).
const char* app_dir();
void set_app_dir(const char* dir);
