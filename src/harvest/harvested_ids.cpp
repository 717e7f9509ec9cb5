/*
 * Collects item ids as heap texts in a ptr_array that keeps their order, with a set beside it that
 * finds duplicates. Both hold the same ids, so adding and clearing must change them together.
 * Running out of memory ends in fatal_out_of_memory, not in an error return.
 */
#include "harvest/harvested_ids.h"

#include <cstdlib>
#include <cstring>

#include "util/containers.h"
#include "util/out_of_memory.h"

namespace {

bool is_item_id(const char* text, size_t length) {
    if (length == 0 || length > ITEM_ID_MAX_DIGITS) return false;
    for (size_t i = 0; i < length; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

char* copy_text(const char* text, size_t length) {
    char* copy = static_cast<char*>(malloc(length + 1));
    if (!copy) fatal_out_of_memory("harvested_ids");
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

ptr_array* new_list(int capacity) {
    ptr_array* list = ptr_array_new(capacity, HARVESTED_IDS_GROW_BY);
    if (!list) fatal_out_of_memory("harvested_ids");
    return list;
}

// The push reports failure by returning the count unchanged, so the count is read beforehand for
// comparison.
void push_copy(ptr_array* list, const char* text, size_t length) {
    int before = list->count;
    char* copy = copy_text(text, length);
    if (ptr_array_push(list, copy) == before) fatal_out_of_memory("harvested_ids");
}

}  // namespace

harvested_ids::harvested_ids() : list(new_list(HARVESTED_IDS_CAPACITY)) {}

harvested_ids::~harvested_ids() {
    ptr_array_free(list, 1);
}

void harvested_ids_clear(harvested_ids* ids) {
    ptr_array_clear(ids->list, 1);
    ids->seen.clear();
}

int harvested_ids_add(harvested_ids* ids, const char* text, size_t length) {
    if (!is_item_id(text, length)) return 0;
    std::string id(text, length);
    // Duplicates are tested before the limit: a known id met again in a full list returns 0, and
    // just a new one returns -1. Ids compare as text, so "012" and "12" are two ids.
    if (ids->seen.count(id)) return 0;
    if (ids->list->count >= HARVESTED_IDS_LIMIT) return -1;
    push_copy(ids->list, text, length);
    ids->seen.insert(std::move(id));
    return 1;
}

int harvested_ids_count(const harvested_ids& ids) {
    return ids.list->count;
}

// The text still belongs to the list and is gone after harvested_ids_clear.
const char* harvested_id_at(const harvested_ids& ids, int index) {
    return static_cast<const char*>(ptr_array_get(ids.list, index));
}

ptr_array* harvested_ids_copy(const harvested_ids& ids) {
    ptr_array* copy = new_list(ids.list->count);
    for (int i = 0; i < ids.list->count; i++) {
        const char* id = harvested_id_at(ids, i);
        // strlen gives the full length, as is_item_id let in nothing but digits.
        push_copy(copy, id, strlen(id));
    }
    return copy;
}
