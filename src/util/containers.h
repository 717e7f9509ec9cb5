// Pointer containers shared by the whole program: a growable pointer array, a text-keyed
// chained hash map and a singly linked list. They store pointers and never copy what they
// point to; none of them locks anything.
#pragma once

#include <cstdint>

// Growable array of untyped pointers.
struct ptr_array {
    void** items;  // entry storage, `capacity` slots
    int capacity;  // slots allocated
    int grow_by;   // slots added each time the array is full
    int count;     // slots in use, always <= capacity
};

// Capacity or grow_by <= 0 becomes 10. Caller frees with ptr_array_free.
ptr_array* ptr_array_new(int capacity, int grow_by);
ptr_array* ptr_array_new_default();
// Stores item at index `count` (growing first when full); returns the new count.
int ptr_array_push(ptr_array* array, void* item);
// Null when index is out of range.
void* ptr_array_get(const ptr_array* array, int index);
// Removes and returns the item; later items move down. Null (and no change) when out of range.
void* ptr_array_remove_at(ptr_array* array, int index);
// 1 when comparator(item, text) is nonzero for some item.
int ptr_array_contains(const ptr_array* array, const char* text,
                       int (*comparator)(const void*, const void*));
// Empties the array; frees each non-null item with free() when free_items is nonzero.
void ptr_array_clear(ptr_array* array, int free_items);
void ptr_array_free(ptr_array* array, int free_items);

// 1 when the two pointers are equal or the two texts have the same bytes.
int same_text(const void* a, const void* b);
// Java-style text hash with the bit spreading of the pools and package tables.
uint32_t string_hash(const void* text);

struct hash_map_entry {
    uint32_t hash;  // key hash computed at insertion, reused when the table doubles
    void* key;
    void* value;
    hash_map_entry* next;
};

// Chained hash table; a map whose `equals` is same_text owns its keys (heap copies).
struct hash_map {
    int count;             // entries stored
    int capacity;          // number of buckets, a power of two
    int threshold;         // entry count at which the bucket table doubles
    float load_factor;     // ratio used to compute threshold
    hash_map_entry** table;
    uint32_t (*hash)(const void*);
    int (*equals)(const void*, const void*);
};

hash_map* hash_map_new(uint32_t (*hash)(const void*), int (*equals)(const void*, const void*),
                       int initial_capacity, float load_factor);
hash_map* hash_map_new_default(uint32_t (*hash)(const void*),
                               int (*equals)(const void*, const void*));
// Replaces the value of an equal key (returning the old value; the passed key is then not kept),
// else adds an entry and returns null.
void* hash_map_put(hash_map* map, void* key, void* value);
void* hash_map_get(const hash_map* map, const void* key);
// Removes every entry; a text-keyed map frees its keys; values are freed when free_values != 0.
void hash_map_clear(hash_map* map, int free_values);
void hash_map_free(hash_map* map, int free_values);

struct ptr_list_node {
    void* value;
    ptr_list_node* next;
};

// Singly linked list, used by the connection pools as a per-host stack of idle connections.
struct ptr_list {
    ptr_list_node* head;
    int count;
};

ptr_list* ptr_list_new();
void ptr_list_append(ptr_list* list, void* value);
// Unlinks the node at index and returns its value; null when out of range.
void* ptr_list_remove_at(ptr_list* list, int index);
