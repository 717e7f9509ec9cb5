// A seller's edits of an item before export, kept in the item's stored row: the title, price,
// quantity and SKU texts are changed in place (the export reads them as any row's), and the
// row's `edited` column marks it, so that the start's purge spares it and adding the item again
// asks before replacing it. Texts are GBK. Results as throughout the store (store.h).
#pragma once

#include <string>
#include <unordered_set>

class store;

// The values of an item's newest row that an edit shows or changes.
struct edit_row {
    std::string title, price, num;
    std::string skuProps;    // "price:quantity:code:pid:vid;pid:vid;..." per SKU
    std::string props_name;  // "pid:vid:property:value;" per property, for the SKUs' names
    std::string propAlias;   // "pid:vid:alias;" per renamed value
    bool edited = false;
};

// 1 read, 0 no row of `id`, -1 not prepared (no connection, no edited column) or failed.
[[nodiscard]] int store_read_edit_row(store& s, const char* id, edit_row* out);

// Writes title, price, num and skuProps into the newest row of `id` and marks it edited.
// 1 written, 0 no row of `id` (nothing written), -1 failed with SQLite's message in `error`.
[[nodiscard]] int store_write_edit(store& s, const char* id, const std::string& title,
                                   const std::string& price, const std::string& num,
                                   const std::string& skuProps, std::string* error);

// The ids whose newest row is marked edited, into `out`: one query for a whole package import
// rather than one per item. 1 read, -1 failed (nothing known; then no row counts as edited).
[[nodiscard]] int store_edited_ids(store& s, std::unordered_set<std::string>* out);

// 1 when the newest row of `id` is marked edited, 0 when it is not or there is none, -1 when
// the store cannot tell (no connection, no edited column: then no row is edited).
[[nodiscard]] int store_item_edited(store& s, const char* id);
