// The stored items: table `cache`, one row per item (its newest row, should an older one
// exist), keyed by num_id. Texts are GBK. Results as throughout the store (store.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/item_record.h"
#include "model/stored_item.h"

class store;
struct sqlite3;

// The title, price and time of the newest row of `id`: 1 found, 0 none, -1 no connection or the
// read failed.
[[nodiscard]] int store_lookup(store& s, const char* id, std::string* title, std::string* price,
                               long long* at_time);
// Every column of the newest row of `id`: 1 read, 0 none, -1 no connection or the read failed.
[[nodiscard]] int store_read_item(store& s, const char* id, stored_item* out);
// Deletes every row of `id`. 1 done, 0 no connection, -1 failed.
[[nodiscard]] int store_delete_item(store& s, const char* id);

// Stores the item in one transaction that also removes any older row of its num_id, so that two
// programs adding the same item leave one row. 1 stored, 0 no connection (nothing stored), -1
// the step did not finish.
[[nodiscard]] int store_insert_item(store& s, const item_record& record);
// Several items in one transaction (one write to the disk for all), each as store_insert_item,
// with `also` (may be empty) run after each insert with the record's index and its new row id;
// its false, or any failure, rolls the whole back (-1).
[[nodiscard]] int store_insert_items_with(
    store& s, const std::vector<const item_record*>& records,
    const std::function<bool(sqlite3* db, size_t index, long long rowid)>& also);

// The export's rewritten texts of one item, written into its rows.
struct rewritten_texts {
    std::string id;
    std::string picture2, description2, wireless_desc2;
};
// Writes them in one transaction. 1 written, 0 no connection, -1 failed (nothing written).
[[nodiscard]] int store_write_rewritten(store& s, const std::vector<rewritten_texts>& items);
