/*
 * Implements a growable pointer array, a chained hash map and a singly linked list on calloc'd
 * memory. The map masks a key's hash with capacity - 1 to find its bucket, keeps each chain in
 * insertion order and doubles the table when the entry count reaches the threshold. When growing
 * fails for lack of memory, the old storage stays in use. Clearing an array or a map frees the
 * stored items or values only on request, but a map that compares with same_text has its keys
 * freed every time.
 */
#include "util/containers.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int DEFAULT_ARRAY_SLOTS = 10;
constexpr int DEFAULT_MAP_CAPACITY = 16;
constexpr float DEFAULT_LOAD_FACTOR = 0.75f;

// Gives the smallest power of two not below n: 10 becomes 16, 16 stays 16, and zero or less
// becomes 1. Bucket masking depends on this.
int round_up_power_of_two(int n) {
    if (n <= 1) return 1;
    int capacity = 1;
    while (capacity < n) capacity <<= 1;
    return capacity;
}

// Appends the entry to the tail of its chain so that a chain keeps insertion order.
void link_at_tail(hash_map_entry** table, int capacity, hash_map_entry* entry) {
    // With a power-of-two capacity the mask keeps the low bits: hash 0x35 goes to bucket 5 of 16.
    hash_map_entry** slot = &table[entry->hash & (capacity - 1)];
    while (*slot) slot = &(*slot)->next;
    entry->next = nullptr;
    *slot = entry;
}

void double_table(hash_map* map) {
    int capacity = map->capacity * 2;
    auto** table = static_cast<hash_map_entry**>(calloc(capacity, sizeof(hash_map_entry*)));
    // The map goes on working with its old table and longer chains. The count stays at or above
    // the threshold, so the next new key tries to double again.
    if (!table) return;
    for (int i = 0; i < map->capacity; i++) {
        hash_map_entry* entry = map->table[i];
        while (entry) {
            // Saved first, because link_at_tail overwrites entry->next.
            hash_map_entry* next = entry->next;
            // Entries move without being copied or hashed again. From 16 to 32 buckets, hash 0x35
            // moves from bucket 5 to 21; walking from the head keeps the chain's order.
            link_at_tail(table, capacity, entry);
            entry = next;
        }
    }
    free(map->table);
    map->table = table;
    map->capacity = capacity;
    map->threshold = static_cast<int>(static_cast<float>(capacity) * map->load_factor);
}

}  // namespace

ptr_array* ptr_array_new(int capacity, int grow_by) {
    auto* array = static_cast<ptr_array*>(calloc(1, sizeof(ptr_array)));
    if (!array) return nullptr;
    array->capacity = capacity <= 0 ? DEFAULT_ARRAY_SLOTS : capacity;
    array->grow_by = grow_by <= 0 ? DEFAULT_ARRAY_SLOTS : grow_by;
    array->items = static_cast<void**>(calloc(array->capacity, sizeof(void*)));
    if (!array->items) {
        free(array);
        return nullptr;
    }
    return array;
}

ptr_array* ptr_array_new_default() { return ptr_array_new(DEFAULT_ARRAY_SLOTS, DEFAULT_ARRAY_SLOTS); }

int ptr_array_push(ptr_array* array, void* item) {
    if (array->count == array->capacity) {
        int capacity = array->capacity + array->grow_by;
        auto** items = static_cast<void**>(calloc(capacity, sizeof(void*)));
        // An unchanged count is the caller's sign that the item was not stored.
        if (!items) return array->count;
        memcpy(items, array->items, sizeof(void*) * array->count);
        free(array->items);
        array->items = items;
        array->capacity = capacity;
    }
    array->items[array->count++] = item;
    return array->count;
}

void* ptr_array_get(const ptr_array* array, int index) {
    if (!array || index < 0 || index >= array->count) return nullptr;
    return array->items[index];
}

void* ptr_array_remove_at(ptr_array* array, int index) {
    if (!array || index < 0 || index >= array->count) return nullptr;
    void* item = array->items[index];
    // Closes the gap: removing index 1 of 5 moves three pointers down, removing the last moves
    // none.
    memmove(&array->items[index], &array->items[index + 1],
            sizeof(void*) * (array->count - index - 1));
    array->items[--array->count] = nullptr;
    return item;
}

int ptr_array_contains(const ptr_array* array, const char* text,
                       int (*comparator)(const void*, const void*)) {
    for (int i = 0; array && i < array->count; i++)
        if (comparator(array->items[i], text)) return 1;
    return 0;
}

void ptr_array_clear(ptr_array* array, int free_items) {
    if (!array) return;
    for (int i = 0; i < array->count; i++) {
        // With free_items set, each item must be its own malloc-family block; one pointer stored
        // twice would be freed twice.
        if (free_items && array->items[i]) free(array->items[i]);
        array->items[i] = nullptr;
    }
    array->count = 0;
}

void ptr_array_free(ptr_array* array, int free_items) {
    if (!array) return;
    ptr_array_clear(array, free_items);
    free(array->items);
    free(array);
}

// Besides comparing, this function's address marks a map as owner of its keys: hash_map_clear
// looks for it in `equals`.
int same_text(const void* a, const void* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

uint32_t string_hash(const void* text) {
    uint32_t h = 0;
    // Reads bytes as signed, so those from 0x80 up subtract: 0xC4 counts as -60, modulo 2^32,
    // whatever the platform's plain char is.
    for (const auto* p = static_cast<const signed char*>(text); *p; p++)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(*p));
    // Folds high bits into the low ones that pick the bucket. "ab" sums to 97 * 31 + 98 = 3105
    // (0xC21) and spreads to 0xCFB, so it lands in bucket 11 of 16 instead of 1.
    h ^= (h >> 20) ^ (h >> 12);
    return h ^ (h >> 7) ^ (h >> 4);
}

hash_map* hash_map_new(uint32_t (*hash)(const void*), int (*equals)(const void*, const void*),
                       int initial_capacity, float load_factor) {
    auto* map = static_cast<hash_map*>(calloc(1, sizeof(hash_map)));
    if (!map) return nullptr;
    map->capacity = round_up_power_of_two(initial_capacity);
    map->load_factor = load_factor;
    // The default 0.75 of 16 buckets gives 12, so storing the twelfth entry doubles the table.
    map->threshold = static_cast<int>(load_factor * static_cast<float>(map->capacity));
    map->hash = hash;
    map->equals = equals;
    map->table = static_cast<hash_map_entry**>(calloc(map->capacity, sizeof(hash_map_entry*)));
    if (!map->table) {
        free(map);
        return nullptr;
    }
    return map;
}

hash_map* hash_map_new_default(uint32_t (*hash)(const void*),
                               int (*equals)(const void*, const void*)) {
    return hash_map_new(hash, equals, DEFAULT_MAP_CAPACITY, DEFAULT_LOAD_FACTOR);
}

// Null is returned for a new key, for a replaced null value and for a failed allocation alike.
// After a replacement the map still holds its first key, and the passed one stays with the caller.
void* hash_map_put(hash_map* map, void* key, void* value) {
    uint32_t h = map->hash(key);
    for (hash_map_entry* e = map->table[h & (map->capacity - 1)]; e; e = e->next) {
        // Comparing the stored hashes first spares most calls of equals.
        if (e->hash == h && map->equals(e->key, key)) {
            void* old = e->value;
            e->value = value;
            return old;
        }
    }
    auto* entry = static_cast<hash_map_entry*>(calloc(1, sizeof(hash_map_entry)));
    if (!entry) return nullptr;
    *entry = {h, key, value, nullptr};
    link_at_tail(map->table, map->capacity, entry);
    if (++map->count >= map->threshold) double_table(map);
    return nullptr;
}

void* hash_map_get(const hash_map* map, const void* key) {
    uint32_t h = map->hash(key);
    for (hash_map_entry* e = map->table[h & (map->capacity - 1)]; e; e = e->next)
        if (e->hash == h && map->equals(e->key, key)) return e->value;
    return nullptr;
}

void hash_map_clear(hash_map* map, int free_values) {
    if (!map) return;
    // Such a map needs heap-allocated keys, since they go to free() here whatever free_values
    // says.
    bool owns_keys = map->equals == same_text;
    for (int i = 0; i < map->capacity; i++) {
        hash_map_entry* entry = map->table[i];
        while (entry) {
            hash_map_entry* next = entry->next;
            if (owns_keys) free(entry->key);
            if (free_values && entry->value) free(entry->value);
            free(entry);
            entry = next;
        }
        // The bucket table keeps its size, so the cleared map can be filled again at once.
        map->table[i] = nullptr;
    }
    map->count = 0;
}

void hash_map_free(hash_map* map, int free_values) {
    if (!map) return;
    hash_map_clear(map, free_values);
    free(map->table);
    free(map);
}

ptr_list* ptr_list_new() { return static_cast<ptr_list*>(calloc(1, sizeof(ptr_list))); }

void ptr_list_append(ptr_list* list, void* value) {
    if (!list) return;
    auto* node = static_cast<ptr_list_node*>(calloc(1, sizeof(ptr_list_node)));
    if (!node) return;
    node->value = value;
    // Walks the links rather than the nodes, so an empty list needs no special case: the slot is
    // then `head` itself.
    ptr_list_node** slot = &list->head;
    while (*slot) slot = &(*slot)->next;
    *slot = node;
    list->count++;
}

void* ptr_list_remove_at(ptr_list* list, int index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    ptr_list_node** slot = &list->head;
    for (int i = 0; i < index; i++) slot = &(*slot)->next;
    // The slot is the link that leads to the node, so index 0 updates `head` by the same
    // assignment.
    ptr_list_node* node = *slot;
    *slot = node->next;
    void* value = node->value;
    free(node);
    list->count--;
    return value;
}
