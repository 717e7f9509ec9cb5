// Idle TLS connections, reused newest first. The lock covers only the map and list work.
#include "net/ssl_socket_pool.h"

#include <mutex>

#include "net/pool_map.h"
#include "net/tcp_connect.h"

namespace {

std::mutex pool_lock;
hash_map* map = nullptr;

}  // namespace

void ssl_socket_pool_init() {
    std::lock_guard<std::mutex> hold(pool_lock);
    if (!map) map = hash_map_new_default(string_hash, same_text);
}

namespace {

ssl_connection* take_idle(const char* key) {
    std::lock_guard<std::mutex> hold(pool_lock);
    pool_require_map(map, "util/ssl_socket_pool");
    return static_cast<ssl_connection*>(pool_take(map, key));
}

}  // namespace

ssl_connection* ssl_socket_pool_get(const char* host, int port, char* error) {
    char key[POOL_KEY_SIZE];
    pool_key(host, port, key);
    // As in the plain pool: a connection the server closed while idle is dropped, not used.
    for (ssl_connection* idle = take_idle(key); idle; idle = take_idle(key)) {
        if (socket_idle_alive(idle->sock, 1)) return idle;
        ssl_close(idle);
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
