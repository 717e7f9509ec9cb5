// TLS client connections over tcp_connect, with certificate and host-name verification.
#pragma once

#include <openssl/bio.h>
#include <openssl/ssl.h>

// One TLS connection. Heap-allocated by ssl_connect, released by ssl_close.
struct ssl_connection {
    BIO* chain;        // the TLS I/O chain the fetch reads and writes
    SSL_CTX* context;  // made for this one connection
    int sock;          // the underlying socket
};

// Opens and starts the TLS library (net/tls_library.h) now; ssl_connect does it first. Any
// number of times, from any thread.
void tls_library_start();

// Opens a TLS connection to host:port: the server's certificate must chain to a trusted root
// (the system's, or the file named by SSL_CERT_FILE) and name the host; the host name is sent
// in the handshake. Returns the connection (caller releases it with ssl_close), or null with a
// message (GBK) in `error` (CONNECT_ERROR_SIZE bytes): a failed handshake gives
// "BIO_do_connect(ssl_bio) Error." and, in brackets, why (the certificate check's verdict, or
// the library's reason).
[[nodiscard]] ssl_connection* ssl_connect(const char* host, int port, char* error);
// Sends close-notify and releases the chain, the socket, the context and the record.
void ssl_close(ssl_connection* connection);
// The connection's bytes: as BIO_write and BIO_read answer (<= 0 nothing moved).
long ssl_write(ssl_connection* connection, const char* data, int length);
long ssl_read(ssl_connection* connection, char* buffer, int size);
// Whether the library holds decrypted bytes not yet read, which no poll of the socket shows.
bool ssl_has_pending(ssl_connection* connection);
