// TLS client connections: one context per connection, default verify paths, host-name check.
#include "net/ssl_connect.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "net/tcp_connect.h"
#include "net/tls_library.h"
#include "util/gbk_text.h"

namespace {

// The TLS library: ssl_connect has opened it before anything here runs.
const tls_library_calls& tls() {
    return *tls_library();
}

struct ctx_deleter {
    void operator()(SSL_CTX* c) const { tls().SSL_CTX_free(c); }
};
struct bio_deleter {
    void operator()(BIO* b) const { tls().BIO_free_all(b); }
};

// A context that verifies the peer against the default trusted roots.
SSL_CTX* new_client_context() {
    std::unique_ptr<SSL_CTX, ctx_deleter> ctx(tls().SSL_CTX_new(tls().TLS_client_method()));
    if (!ctx) return nullptr;
    if (tls().SSL_CTX_set_default_verify_paths(ctx.get()) != 1) return nullptr;
    tls().SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    return ctx.release();
}

// The TLS chain over fd, set up to verify `host` and to send it as server name.
BIO* new_chain(SSL_CTX* ctx, const char* host, int fd) {
    std::unique_ptr<BIO, bio_deleter> chain(tls().BIO_new_ssl(ctx, 1));
    SSL* ssl = nullptr;
    if (!chain || tls().BIO_ctrl(chain.get(), BIO_C_GET_SSL, 0, &ssl) != 1 || !ssl) return nullptr;
    tls().SSL_ctrl(ssl, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);
    if (tls().SSL_set_fd(ssl, fd) != 1) return nullptr;
    if (tls().SSL_set1_host(ssl, host) != 1) return nullptr;
    tls().SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                   const_cast<char*>(host));
    return chain.release();
}

// Why the handshake failed, for the message: the certificate check's verdict when it refused
// the peer, else the library's first queued reason (a plain server answers "wrong version
// number"), else the system's (`system_error`, the errno after the handshake: a time-out), else
// that the peer closed.
const char* handshake_reason(BIO* chain, int system_error) {
    SSL* ssl = nullptr;
    if (chain && tls().BIO_ctrl(chain, BIO_C_GET_SSL, 0, &ssl) == 1 && ssl) {
        long verdict = tls().SSL_get_verify_result(ssl);
        if (verdict != X509_V_OK) return tls().X509_verify_cert_error_string(verdict);
    }
    const char* reason = tls().ERR_reason_error_string(tls().ERR_peek_error());
    if (reason) return reason;
    if (system_error == EAGAIN || system_error == EWOULDBLOCK) return "timed out";
    if (system_error != 0) return strerrordesc_np(system_error);
    return chain ? "connection closed by the peer" : "";
}

void report_handshake_failure(char* error, BIO* chain, int system_error) {
    const char* reason = handshake_reason(chain, system_error);
    if (!reason) reason = "";
    if (*reason) {
        snprintf(error, CONNECT_ERROR_SIZE, "BIO_do_connect(ssl_bio) Error. (%s)", reason);
    } else {
        snprintf(error, CONNECT_ERROR_SIZE, "BIO_do_connect(ssl_bio) Error.");
    }
    printf("BIO_do_connect(ssl_bio) 错误:\n");
    fflush(stdout);
    tls().ERR_print_errors_fp(stderr);
}

}  // namespace

void tls_library_start() {
    (void)tls_library();
}

ssl_connection* ssl_connect(const char* host, int port, char* error) {
    std::string why;
    if (!tls_library(&why)) {
        snprintf(error, CONNECT_ERROR_SIZE, "%s%s", GBK_TEXT("无法加载TLS组件："), why.c_str());
        return nullptr;
    }
    int fd = tcp_connect(host, port, error);
    if (!fd) return nullptr;
    std::unique_ptr<SSL_CTX, ctx_deleter> ctx(new_client_context());
    std::unique_ptr<BIO, bio_deleter> chain(ctx ? new_chain(ctx.get(), host, fd) : nullptr);
    errno = 0;
    if (!chain || tls().BIO_ctrl(chain.get(), BIO_C_DO_STATE_MACHINE, 0, nullptr) <= 0) {
        report_handshake_failure(error, chain.get(), errno);
        chain.reset();
        close(fd);
        return nullptr;
    }
    auto* connection = static_cast<ssl_connection*>(malloc(sizeof(ssl_connection)));
    if (!connection) {
        snprintf(error, CONNECT_ERROR_SIZE, "%s", GBK_TEXT("内存不足"));
        close(fd);
        return nullptr;
    }
    connection->chain = chain.release();
    connection->context = ctx.release();
    connection->sock = fd;
    return connection;
}

void ssl_close(ssl_connection* connection) {
    if (!connection) return;
    tls().BIO_ssl_shutdown(connection->chain);
    tls().BIO_free_all(connection->chain);
    close(connection->sock);
    tls().SSL_CTX_free(connection->context);
    free(connection);
}

long ssl_write(ssl_connection* connection, const char* data, int length) {
    return tls().BIO_write(connection->chain, data, length);
}

long ssl_read(ssl_connection* connection, char* buffer, int size) {
    return tls().BIO_read(connection->chain, buffer, size);
}

bool ssl_has_pending(ssl_connection* connection) {
    SSL* ssl = nullptr;
    return tls().BIO_ctrl(connection->chain, BIO_C_GET_SSL, 0, &ssl) == 1 && ssl &&
           tls().SSL_pending(ssl) > 0;
}
