// Items that came from a data package. Beside its `cache` row each keeps, in the table
// `package_source`, the package's picture folder and its whole line as the package had it, so
// that an export copies its pictures from there and writes back the columns it has no other
// source for. A row belongs to the cache row it was stored with: a later row of the same num_id
// (the item loaded from the vendor) makes it void.
#pragma once

#include <string>
#include <vector>

struct item_record;

struct package_row {
    std::string folder;             // the package's picture folder (UTF-8)
    std::string package;            // the package file (UTF-8)
    std::vector<std::string> keys;  // the package head's keys, per column of the file
    // The head's captions (UTF-8) of the columns whose keys no head of ours knows, "" for the
    // others, so that an export writing such a column back can caption it as the package did.
    std::vector<std::string> captions;
    std::vector<std::string> fields;  // the line's values (GBK), per column of the file
};

// Stores the cache row and its package row in one transaction. 1 stored, 0 not prepared,
// -1 failed (nothing stored).
[[nodiscard]] int cache_insert_package_item(const item_record& record, const package_row& row);
// The same for several items in one transaction (`rows` parallel to `records`).
[[nodiscard]] int cache_insert_package_items(const std::vector<const item_record*>& records,
                                             const std::vector<const package_row*>& rows);
// The package row of the newest cache row of `id`: 1 found, 0 none (a vendor item), -1 the read
// failed (the item may be either).
[[nodiscard]] int cache_read_package_row(const char* id, package_row* out);
// Before items of a package are stored: indexes the cache by num_id (once; every program
// sharing the cache gains from it) and drops the package rows whose cache row is gone.
void cache_prepare_package_items();

// The value of `key` in the row, or null when its package has no such column.
const std::string* package_row_value(const package_row& row, const char* key);

// Texts of any bytes in one: each as its length, ':' and the bytes. Exact both ways.
std::string pack_texts(const std::vector<std::string>& texts);
// 0 when `packed` is no such text.
[[nodiscard]] int unpack_texts(const std::string& packed, std::vector<std::string>* texts);
