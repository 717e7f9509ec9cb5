// Item ids in pasted text, and the one form in which an item page address is written out.
#pragma once

#include <string>
#include <vector>

struct ptr_array;

// Capacity and growth step of a recognised id list.
inline constexpr int ITEM_ID_LIST_CAPACITY = 128;
inline constexpr int ITEM_ID_LIST_GROW_BY = 8;

// Finds every item page address in `text` (GBK bytes) and returns the distinct ids in order of
// first appearance, each a separate heap copy; an empty list when there is none. Null when the
// pattern cannot be compiled or matching fails. Caller frees with ptr_array_free(list, 1).
ptr_array* recognise_item_ids(const char* text);

// Whether `id` is a marketplace item id (decimal digits), which has a page; the ids made up for
// items of a package without a num_id have none.
bool item_id_has_page(const char* id);
// The item page address of `id`: "http://" MARKET_ITEM_HOST "/item.htm?id=" id.
std::string item_page_address(const char* id);
// The same on another item host (the mall's).
std::string item_page_address_on(const std::string& host, const char* id);
// The page addresses of every id of `ids`, each after the first preceded by "\r\n".
std::string item_page_address_list(const std::vector<std::string>& ids);
// The texts of an id list, in order.
std::vector<std::string> id_list(const ptr_array* ids);
