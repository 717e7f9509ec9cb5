// The record behind one row of the main window's item list.
#pragma once

struct ptr_array;

// Where an item stands in the export in hand.
enum class item_export_state { idle = 0, downloading = 1, done = 2 };

inline constexpr int ITEM_ID_FIELD = 16;     // at most 15 characters
inline constexpr int ITEM_TITLE_FIELD = 61;  // at most 60 bytes
inline constexpr int ITEM_PRICE_FIELD = 19;  // at most 18 bytes

struct item_row {
    char id[ITEM_ID_FIELD];        // the item id, also the cache key num_id
    char title[ITEM_TITLE_FIELD];  // GBK, cut at the field
    char price[ITEM_PRICE_FIELD];
    item_export_state package_state;  // set by the package worker
    ptr_array* main_images;           // the package worker's lists, null outside an export
    ptr_array* sku_images;
    ptr_array* desc_images;
    ptr_array* wireless_images;
};

// A new row with the texts copied (cut at their fields) and empty lists. Freed with item_row_free.
item_row* item_row_new(const char* id, const char* title, const char* price);
// Replaces the row's title and price (copied, cut at their fields).
void item_row_set_texts(item_row* row, const char* title, const char* price);
// Frees the row and the texts held by its four lists.
void item_row_free(item_row* row);
