// The keyed stacks of idle connections shared in shape by both pools.
#include "net/pool_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void pool_key(const char* host, int port, char* out) {
    snprintf(out, POOL_KEY_SIZE, "%s:%d", host ? host : "", port);
}

void pool_require_map(const hash_map* map, const char* unit) {
    if (map != nullptr) return;
    // Checked in every build: a pool used before its init is a programming error.
    fprintf(stderr, "%s: Assertion `map != NULL' failed.\n", unit);
    abort();
}

void* pool_take(hash_map* map, const char* key) {
    auto* list = static_cast<ptr_list*>(hash_map_get(map, key));
    if (!list) {
        hash_map_put(map, strdup(key), ptr_list_new());
        return nullptr;
    }
    if (list->count == 0) return nullptr;
    return ptr_list_remove_at(list, list->count - 1);
}

void pool_give(hash_map* map, const char* key, void* connection) {
    auto* list = static_cast<ptr_list*>(hash_map_get(map, key));
    if (!list) {
        list = ptr_list_new();
        hash_map_put(map, strdup(key), list);
    }
    ptr_list_append(list, connection);
}
