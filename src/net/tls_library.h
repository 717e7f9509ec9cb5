// The TLS library (OpenSSL's libssl, with the libcrypto it brings), opened at the first TLS
// connection instead of linked: a program that speaks only plain HTTP, and every program's
// start, do without mapping it. The calls keep the library's own names and types; its headers
// still give the types and constants.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

// Every call of the library the program makes (the headers' macros are calls of BIO_ctrl and
// SSL_ctrl).
#define TLS_LIBRARY_CALLS(X)            \
    X(OPENSSL_init_ssl)                 \
    X(TLS_client_method)                \
    X(SSL_CTX_new)                      \
    X(SSL_CTX_free)                     \
    X(SSL_CTX_set_default_verify_paths) \
    X(SSL_CTX_set_verify)               \
    X(SSL_ctrl)                         \
    X(SSL_set_fd)                       \
    X(SSL_set1_host)                    \
    X(SSL_get_verify_result)            \
    X(SSL_pending)                      \
    X(BIO_new_ssl)                      \
    X(BIO_ctrl)                         \
    X(BIO_read)                         \
    X(BIO_write)                        \
    X(BIO_ssl_shutdown)                 \
    X(BIO_free_all)                     \
    X(X509_verify_cert_error_string)    \
    X(ERR_peek_error)                   \
    X(ERR_reason_error_string)          \
    X(ERR_print_errors_fp)

struct tls_library_calls {
#define TLS_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    TLS_LIBRARY_CALLS(TLS_LIBRARY_MEMBER)
#undef TLS_LIBRARY_MEMBER
};

// The library's calls, opened and started (its error strings loaded) once per process, from any
// thread. Null when it cannot be opened or lacks a call; the reason in `why` (may be null), the
// same every time.
const tls_library_calls* tls_library(std::string* why = nullptr);

// The file the library is opened from (its soname), for messages and tests.
const char* tls_library_file();
