// Idle plain connections, reused newest first.
#include "net/socket_pool.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "net/idle_pool.h"
#include "net/tcp_connect.h"

namespace {

void close_socket(int sock) {
    close(sock);
}

bool plain_alive(const int& sock) {
    return socket_idle_alive(sock, 0);
}

std::once_flag made;
// Made once and kept to the end of the process, which may still have threads fetching when it
// exits; the connections go with the process.
idle_pool<int>* pool = nullptr;

// The pool; a pool used before its init is a programming error, checked in every build.
idle_pool<int>& the_pool() {
    if (!pool) {
        fprintf(stderr, "net/socket_pool: used before socket_pool_init\n");
        abort();
    }
    return *pool;
}

}  // namespace

void socket_pool_init() {
    socket_layer_start();
    std::call_once(made, [] { pool = new idle_pool<int>(close_socket, plain_alive); });
}

int socket_pool_get(const char* host, int port, char* error) {
    int idle = 0;
    if (the_pool().take(pool_key(host, port), &idle)) return idle;
    return tcp_connect(host, port, error);
}

void socket_pool_put(const char* host, int port, int sock) {
    the_pool().give(pool_key(host, port), sock);
}

size_t socket_pool_idle() {
    return the_pool().size();
}
