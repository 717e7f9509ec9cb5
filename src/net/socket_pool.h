// The process's pool of idle kept-alive plain connections, keyed by "host:port", within the
// bounds of net/idle_pool.h.
#pragma once

#include <cstddef>

// Makes the pool (and starts the socket layer). Called once at start-up before any fetch.
void socket_pool_init();
// The newest idle connection of host:port, else a new one from tcp_connect; 0 with a message
// in `error` (CONNECT_ERROR_SIZE bytes) when none can be opened. The caller holds the socket
// until it puts it back or closes it. Idle sockets the server closed meanwhile are dropped;
// one it closes in the instant after the test still fails its request.
[[nodiscard]] int socket_pool_get(const char* host, int port, char* error);
// Gives an idle connection back; it must have come from socket_pool_get for the same key.
void socket_pool_put(const char* host, int port, int sock);
// Idle connections held now (tests).
size_t socket_pool_idle();
