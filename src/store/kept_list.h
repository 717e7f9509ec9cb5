// The main window's item list, kept in sql.db (table item_list) so that it survives a restart.
// Texts GBK, as the list shows them. Results as throughout the store (store.h).
#pragma once

#include <string>
#include <vector>

class store;

struct kept_item {
    std::string id, title, price;
};

// Replaces the kept list by `rows`, in one transaction: two programs on one data folder leave
// the list of the last writer, whole. 1 written, 0 no connection, -1 failed (nothing changed).
[[nodiscard]] int store_list_save(store& s, const std::vector<kept_item>& rows);
// The kept list in its order. 1 read, 0 no connection, -1 failed (`rows` left empty).
[[nodiscard]] int store_list_load(store& s, std::vector<kept_item>* rows);
