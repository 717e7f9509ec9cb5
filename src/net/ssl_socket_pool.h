// The process's pool of idle kept-alive TLS connections, keyed by "host:port", within the
// bounds of net/idle_pool.h.
#pragma once

#include "net/ssl_connect.h"

// Makes the pool. Called once at start-up, after the TLS library, before any fetch.
void ssl_socket_pool_init();
// The newest idle connection of host:port that the server has not closed, else a new one from
// ssl_connect; null with a message in `error` (CONNECT_ERROR_SIZE bytes). The caller releases it
// with ssl_close or puts it back.
[[nodiscard]] ssl_connection* ssl_socket_pool_get(const char* host, int port, char* error);
// Gives an idle connection back; it must have come from ssl_socket_pool_get for the same key.
void ssl_socket_pool_put(const char* host, int port, ssl_connection* connection);
