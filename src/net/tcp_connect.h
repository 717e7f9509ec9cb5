// Plain TCP connections for the program's own HTTP client: IPv4 resolution, a bounded
// connect wait, and send/receive time-outs. A connection is a socket descriptor; 0 means none.
#pragma once

#include <cstddef>

// Size of the caller's error area for every connection operation.
inline constexpr size_t CONNECT_ERROR_SIZE = 1024;
// How long a connect may take before it is given up.
inline constexpr int CONNECT_TIMEOUT_MS = 10000;
// Send and receive time-outs of an open connection.
inline constexpr int IO_TIMEOUT_MS = 10000;

// The vendor's hosts (names containing `domain_suffix`) connect to `ipv4` when they do not
// resolve. Start-up sets it from the settings; empty texts (the initial state) turn it off.
void tcp_set_vendor_fallback(const char* domain_suffix, const char* ipv4);

// Replaces the two time-outs (tests); values <= 0 restore the defaults above.
void tcp_set_timeouts(int connect_ms, int io_ms);
int tcp_connect_timeout_ms();
int tcp_io_timeout_ms();

// Starts the socket layer for this process: a peer that closes must show up as a failed send,
// not as SIGPIPE ending the program. Called by socket_pool_init; safe to call again.
void socket_layer_start();

// Whether an idle kept-alive connection may still carry a request: false when the peer has
// closed or reset it, or, for a plain one (`tls` 0), when bytes arrived that no request asked
// for. A TLS connection may hold records sent after the handshake (session tickets).
[[nodiscard]] bool socket_idle_alive(int sock, int tls);

// Resolves `host` (IPv4, first address; a vendor host that does not resolve gets the fallback
// address of the settings) and connects to `port`. Returns the socket, or 0 with a message
// (GBK) in `error` (CONNECT_ERROR_SIZE bytes): "使用非阻塞方式连接超时。" only when the peer
// stayed silent for the connect time-out; a refused or otherwise failed connect names the
// failing call and the system's text ("…错误码:111, connect: Connection refused"). The caller
// closes the socket.
[[nodiscard]] int tcp_connect(const char* host, int port, char* error);
