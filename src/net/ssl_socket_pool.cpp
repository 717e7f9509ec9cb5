// Idle TLS connections, reused newest first. The lock covers only the map and list work.
#include "net/ssl_socket_pool.h"

#include <mutex>

#include "net/pool_map.h"

namespace {

std::mutex pool_lock;
hash_map* map = nullptr;

}  // namespace

void ssl_socket_pool_init() {
    std::lock_guard<std::mutex> hold(pool_lock);
    if (!map) map = hash_map_new_default(string_hash, same_text);
}

ssl_connection* ssl_socket_pool_get(const char* host, int port, char* error) {
    char key[POOL_KEY_SIZE];
    pool_key(host, port, key);
    {
        std::lock_guard<std::mutex> hold(pool_lock);
        pool_require_map(map, "util/ssl_socket_pool");
        void* idle = pool_take(map, key);
        if (idle) return static_cast<ssl_connection*>(idle);
    }
    return ssl_connect(host, port, error);
}

void ssl_socket_pool_put(const char* host, int port, ssl_connection* connection) {
    char key[POOL_KEY_SIZE];
    pool_key(host, port, key);
    std::lock_guard<std::mutex> hold(pool_lock);
    pool_require_map(map, "util/ssl_socket_pool");
    pool_give(map, key, connection);
}
