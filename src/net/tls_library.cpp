/*
 * Opens the TLS library on demand and hands out a table of its calls. tls_library runs
 * open_library under a once_flag; that opens the file, fills the table through resolve_calls and
 * loads the error strings, and only then sets usable. The outcome, a working table or the reason,
 * stays in a static for later callers.
 */
#include "net/tls_library.h"

#include <mutex>

#include "util/shared_library.h"

namespace {

struct opened_library {
    tls_library_calls calls;
    bool usable = false;
    std::string why;
};

// Resolves every call (libcrypto's through libssl, which needs it); the first one missing is the
// reason.
bool resolve_calls(void* handle, tls_library_calls* calls, std::string* why) {
// One expansion per listed call: its name as text finds the symbol, and decltype gives the pointer
// its type.
#define TLS_LIBRARY_RESOLVE(name)                                     \
    calls->name = reinterpret_cast<decltype(&::name)>(                \
        shared_library_call(handle, tls_library_file(), #name, why)); \
    if (!calls->name) return false;
    TLS_LIBRARY_CALLS(TLS_LIBRARY_RESOLVE)
#undef TLS_LIBRARY_RESOLVE
    return true;
}

opened_library open_library() {
    opened_library opened;
    void* handle = open_shared_library(tls_library_file(), &opened.why);
    if (!handle) return opened;
    if (!resolve_calls(handle, &opened.calls, &opened.why)) return opened;
    opened.calls.OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
                                  nullptr);
    opened.usable = true;
    return opened;
}

}  // namespace

const char* tls_library_file() {
    return BAOBEI_TLS_LIBRARY_SONAME;
}

const tls_library_calls* tls_library(std::string* why) {
    static std::once_flag once;
    static opened_library opened;
    std::call_once(once, [] { opened = open_library(); });
    if (why) *why = opened.why;
    return opened.usable ? &opened.calls : nullptr;
}
