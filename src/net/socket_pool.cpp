// Idle plain connections, reused newest first. The lock covers only the map and list work.
#include "net/socket_pool.h"

#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "net/pool_map.h"
#include "net/tcp_connect.h"

namespace {

std::mutex pool_lock;
hash_map* map = nullptr;

}  // namespace

void socket_pool_init() {
    socket_layer_start();
    std::lock_guard<std::mutex> hold(pool_lock);
    if (!map) map = hash_map_new_default(string_hash, same_text);
}

namespace {

// The newest idle socket of the key, or 0.
int take_idle(const char* key) {
    std::lock_guard<std::mutex> hold(pool_lock);
    pool_require_map(map, "util/socket_pool");
    void* idle = pool_take(map, key);
    // Sockets are stored as their number plus one, since a stored null means nothing.
    return idle ? static_cast<int>(reinterpret_cast<intptr_t>(idle) - 1) : 0;
}

}  // namespace

int socket_pool_get(const char* host, int port, char* error) {
    char key[POOL_KEY_SIZE];
    pool_key(host, port, key);
    // Servers close idle connections: one found closed is dropped here, outside the lock,
    // rather than failing the request sent on it.
    for (int idle = take_idle(key); idle; idle = take_idle(key)) {
        if (socket_idle_alive(idle, 0)) return idle;
        close(idle);
    }
    return tcp_connect(host, port, error);
}

void socket_pool_put(const char* host, int port, int sock) {
    char key[POOL_KEY_SIZE];
    pool_key(host, port, key);
    std::lock_guard<std::mutex> hold(pool_lock);
    pool_require_map(map, "util/socket_pool");
    pool_give(map, key, reinterpret_cast<void*>(static_cast<intptr_t>(sock) + 1));
}
