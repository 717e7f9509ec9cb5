// Opening a data package: its items become items of the list, stored in the cache like loaded
// items (with their package source beside them, see store/package_sources.h), with the status
// "数据包" and a log line per package and per item not added.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "common/ports.h"

class item_list;
class store;

// What one package gave.
struct package_import_result {
    bool read = false;     // the package could be read at all
    int added = 0;         // items added to the list
    int refused = 0;       // items not added (already listed, unsafe paths, unreadable lines)
    bool stopped = false;  // the reading was cancelled before the end
};

// The id a package item is listed and cached under: its num_id when that is a number above 0
// (15 digits at most), else "P" and 14 hex digits of the digest of its title and price, so that
// the same title and price give the same id.
std::string package_item_id(const std::string& num_id, const std::string& title,
                            const std::string& price);

// One package to read into the list: where its items go and who hears of it. The list, the
// store and the ports outlive the reading.
struct import_job {
    std::string path;  // the package (UTF-8)
    item_list* list = nullptr;
    store* items = nullptr;
    log_port* log = nullptr;
    prompt_port* prompt = nullptr;  // whether an edited item may be replaced
    // Told the line of each item read (may be empty).
    std::function<void(long line)> lines_read;
    // Looked at before each item (may be null): once set, the reading stops there; the items read
    // before it are stored and listed whole.
    const std::atomic<bool>* cancel = nullptr;
};

// Reads the package an item at a time and adds its items to the list and the store, logging
// what it does. An item whose stored row holds an edit is replaced only when the user answers
// Yes (else refused and logged). Refused as a whole (logged, read false) when the file is no
// package.
package_import_result import_package(const import_job& job);
