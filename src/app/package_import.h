// Opening a data package: its items become items of the list, stored in the cache like loaded
// items (with their package source beside them, see store/package_sources.h), with the status
// "数据包" and a log line per package and per item not added.
#pragma once

#include <atomic>
#include <functional>
#include <string>

// What one package gave.
struct package_import_result {
    bool read = false;     // the package could be read at all
    int added = 0;         // items added to the list
    int refused = 0;       // items not added (already listed, unsafe paths, unreadable lines)
    bool stopped = false;  // the reading was cancelled before the end
};

// Whether a package is being read into the list beside the window; an export does not start
// meanwhile. begin: false when one is already being read.
bool package_import_running();
[[nodiscard]] bool package_import_begin();
void package_import_end();

// The id a package item is listed and cached under: its num_id when that is a number above 0
// (15 digits at most), else "P" and 14 hex digits of the digest of its title and price, so that
// the same title and price give the same id.
std::string package_item_id(const std::string& num_id, const std::string& title,
                            const std::string& price);

// Reads the package at `path` (UTF-8) an item at a time and adds its items to the list of
// app_frontend(), logging through it. An item whose cache row holds an edit is replaced only
// when the user answers Yes to the question over the main window (else refused and logged).
// `lines_read` (may be empty) is told the line of each item read. Refused as a whole (logged,
// read false) when the file is no package. `cancel` (may be null) is looked at before each item:
// once set, the reading stops there; the items read before it are stored and listed whole.
package_import_result import_package(const std::string& path,
                                     const std::function<void(long line)>& lines_read = {},
                                     const std::atomic<bool>* cancel = nullptr);
