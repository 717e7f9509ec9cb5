// Idle TLS connections, reused newest first.
#include "net/ssl_socket_pool.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "net/idle_pool.h"
#include "net/tcp_connect.h"

namespace {

bool tls_alive(ssl_connection* const& connection) {
    return socket_idle_alive(connection->sock, 1);
}

std::once_flag made;
// Made once and kept to the end of the process, which may still have threads fetching when it
// exits; the connections go with the process.
idle_pool<ssl_connection*>* pool = nullptr;

idle_pool<ssl_connection*>& the_pool() {
    if (!pool) {
        fprintf(stderr, "net/ssl_socket_pool: used before ssl_socket_pool_init\n");
        abort();
    }
    return *pool;
}

}  // namespace

void ssl_socket_pool_init() {
    std::call_once(made, [] { pool = new idle_pool<ssl_connection*>(ssl_close, tls_alive); });
}

ssl_connection* ssl_socket_pool_get(const char* host, int port, char* error) {
    ssl_connection* idle = nullptr;
    if (the_pool().take(pool_key(host, port), &idle)) return idle;
    return ssl_connect(host, port, error);
}

void ssl_socket_pool_put(const char* host, int port, ssl_connection* connection) {
    the_pool().give(pool_key(host, port), connection);
}
