// The item ids a category harvest has collected: each id once, in the order first found.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

struct ptr_array;

inline constexpr int HARVESTED_IDS_CAPACITY = 256;
inline constexpr int HARVESTED_IDS_GROW_BY = 64;
// Most ids one harvest collects; a category is a few thousand items at most, so more means a
// page that is not what the rules expect, and the harvest ends instead of eating memory.
inline constexpr int HARVESTED_IDS_LIMIT = 100000;
// Longest id taken (decimal digits; the marketplace's ids are 12 digits today).
inline constexpr size_t ITEM_ID_MAX_DIGITS = 20;

struct harvested_ids {
    ptr_array* list;                       // heap id texts, owned, in order of first finding
    std::unordered_set<std::string> seen;  // the same ids, for a lookup in constant time

    harvested_ids();
    ~harvested_ids();
    harvested_ids(const harvested_ids&) = delete;
    harvested_ids& operator=(const harvested_ids&) = delete;
};

// Empties the list, freeing its texts.
void harvested_ids_clear(harvested_ids* ids);
// Appends the id `text` (`length` bytes) unless an equal id is there already. Only 1 to
// ITEM_ID_MAX_DIGITS decimal digits make an id: anything else a pattern captured would end up in
// request addresses and result lines. Returns 1 added, 0 not added, -1 the list is full.
int harvested_ids_add(harvested_ids* ids, const char* text, size_t length);
int harvested_ids_count(const harvested_ids& ids);
const char* harvested_id_at(const harvested_ids& ids, int index);
// A new list holding copies of the ids, for the item loading worker (which takes ownership).
// Caller frees with ptr_array_free(list, 1).
ptr_array* harvested_ids_copy(const harvested_ids& ids);
