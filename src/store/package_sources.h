// Items that came from a data package. Beside its `cache` row each keeps, in the table
// `package_source`, the package's picture folder and its whole line as the package had it, so
// that an export copies its pictures from there and writes back the columns it has no other
// source for. A source belongs to the cache row it was stored with: a later row of the same
// num_id (the item loaded from the vendor) makes it void. Results as throughout the store.
#pragma once

#include <string>
#include <vector>

#include "model/item_record.h"

class store;

struct package_source {
    std::string folder;             // the package's picture folder (UTF-8)
    std::string package;            // the package file (UTF-8)
    std::vector<std::string> keys;  // the package head's keys, per column of the file
    // The head's captions (UTF-8) of the columns whose keys no head of ours knows, "" for the
    // others, so that an export writing such a column back can caption it as the package did.
    std::vector<std::string> captions;
    std::vector<std::string> fields;  // the line's values (GBK), per column of the file
};

// Stores several items with their sources in one transaction (`sources` parallel to `records`).
// 1 stored, 0 no connection, -1 failed (nothing stored).
[[nodiscard]] int store_insert_package_items(store& s,
                                             const std::vector<const item_record*>& records,
                                             const std::vector<const package_source*>& sources);
// One item with its source, as store_insert_package_items.
[[nodiscard]] int store_insert_package_item(store& s, const item_record& record,
                                            const package_source& source);
// The source of the newest cache row of `id`: 1 found, 0 none (a vendor item), -1 the read
// failed (the item may be either).
[[nodiscard]] int store_read_package_source(store& s, const char* id, package_source* out);
// Before items of a package are stored: indexes the cache by num_id and its edited rows (once;
// every program sharing the store gains from it) and drops the sources whose cache row is gone.
void store_prepare_package_items(store& s);

// The value of `key` in the source's line, or null when its package has no such column.
const std::string* package_source_value(const package_source& source, const char* key);

// Texts of any bytes in one: each as its length, ':' and the bytes. Exact both ways.
std::string pack_texts(const std::vector<std::string>& texts);
// 0 when `packed` is no such text.
[[nodiscard]] int unpack_texts(const std::string& packed, std::vector<std::string>* texts);
