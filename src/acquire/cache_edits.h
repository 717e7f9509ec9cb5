// A seller's edits of an item before export, kept in the item's cache row: the title, price,
// quantity and SKU texts are changed in place (the export reads them as any row's), and the
// row's `edited` column marks it, so that the start's purge spares it and adding the item again
// asks before replacing it. Texts are GBK.
#pragma once

#include <string>

// The values of an item's newest row that an edit shows or changes.
struct cache_edit_row {
    std::string title, price, num;
    std::string skuProps;    // "price:quantity:code:pid:vid;pid:vid;..." per SKU
    std::string props_name;  // "pid:vid:property:value;" per property, for the SKUs' names
    std::string propAlias;   // "pid:vid:alias;" per renamed value
    bool edited = false;
};

// 1 read, 0 no row of `id`, -1 not prepared (no connection, no edited column) or failed.
[[nodiscard]] int cache_read_edit_row(const char* id, cache_edit_row* out);

// Writes title, price, num and skuProps into the newest row of `id` and marks it edited.
// 1 written, 0 no row of `id` (nothing written), -1 failed with SQLite's message in `error`.
[[nodiscard]] int cache_store_edit(const char* id, const std::string& title,
                                   const std::string& price, const std::string& num,
                                   const std::string& skuProps, std::string* error);

// 1 when the newest row of `id` is marked edited, 0 when it is not or there is none, -1 when
// the cache cannot tell (no connection, no edited column: then no row is edited).
[[nodiscard]] int cache_item_edited(const char* id);
