// The keyed stacks of idle connections behind both pools. Not locked: the pools hold their own
// lock around every call.
#pragma once

#include "util/containers.h"

// Key text "host:port" into out (at least POOL_KEY_SIZE bytes).
inline constexpr int POOL_KEY_SIZE = 320;
void pool_key(const char* host, int port, char* out);
// Stops the program with a failed assertion "map != NULL" naming `unit` when the pool was
// used before its init.
void pool_require_map(const hash_map* map, const char* unit);
// Removes and returns the newest idle connection of `key`, or null. Makes the key's empty
// list on first use.
void* pool_take(hash_map* map, const char* key);
// Appends an idle connection to the key's list.
void pool_give(hash_map* map, const char* key, void* connection);
