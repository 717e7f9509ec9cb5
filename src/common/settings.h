// Settings that address the vendor's service and the marketplace. Read once at start-up from
// a `key = value` file over compiled-in defaults that address the reference service on
// 127.0.0.1. service_code is a credential: it is never logged or shown.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/app_settings.h"

// A settings file is a few hundred bytes: these bound what a file that never ends, or a line
// that does not, may cost. A longer file is not read; a longer line is refused by its number.
inline constexpr size_t SETTINGS_FILE_MAX = 1 << 20;
inline constexpr size_t SETTINGS_LINE_MAX = 64 << 10;

// The settings in force (defaults until settings_load succeeds).
const app_settings& settings();
// Replaces the settings in force (tests).
void settings_set(const app_settings& values);
// Replaces only the export rule keys in force with those of `values`. The other keys are not
// written, so a thread that reads them meanwhile (the startup exchange) is not disturbed; no
// export may run.
void settings_set_export_rules(const app_settings& values);
app_settings settings_defaults();

// Reads the settings file: $BAOBEI_SETTINGS, else "baobei.conf" beside the program, else
// $XDG_CONFIG_HOME/baobei-copy/baobei.conf. Only a regular file of at most SETTINGS_FILE_MAX
// bytes is read (a FIFO or a device is refused without waiting on it), a UTF-8 mark before its
// first line is skipped, and a line longer than SETTINGS_LINE_MAX is refused. Unknown keys and
// broken lines are reported once each through `report` (may be null) and the defaults stay.
// Returns 1 when a file was read, 0 when none exists, -1 when it could not be read or was
// refused (reported; every default stays).
[[nodiscard]] int settings_load(void (*report)(const char* utf8_line));
// The settings file settings_load reads (it may not exist yet).
std::string settings_file_path();
// The user's settings folder: $XDG_CONFIG_HOME (when absolute) or ~/.config, then baobei-copy.
std::string user_settings_folder();

// The setting that chooses the item source, and its values' names (ITEM_SOURCE_NAMES).
inline constexpr const char* ITEM_SOURCE_KEY = "ITEM_SOURCE";
// The kind named `name` ("vendor", "page"); false for any other text.
bool item_source_of(const std::string& name, item_source_kind* out);
// Replaces only ITEM_SOURCE in force (the desktop's menu; the command line's --source). Loads
// read it when they start.
void settings_set_item_source(item_source_kind kind);

// Writes the export rule keys of `values` into the settings file, keeping every other line and
// comment in place; a rule key not in the file yet is added at its end. The file is written
// under a temporary name beside it with mode 0600 (it may hold service_code), flushed and
// renamed over the old one; a missing folder above it is made. Returns 1, or 0 with the reason
// (UTF-8) in `error`, the old file untouched.
[[nodiscard]] int settings_save_export_rules(const app_settings& values, std::string* error);
// Writes ITEM_SOURCE of `values` the same way, keeping every other line.
[[nodiscard]] int settings_save_item_source(const app_settings& values, std::string* error);
