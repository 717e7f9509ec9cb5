// What a reply's status line asks for, shared by both fetchers.
#include <cstring>

#include "net/http.h"
#include "util/text.h"

namespace {

// Sorts a reply by comparing its first bytes, ignoring case, with fixed status-line prefixes;
// whatever no test accepts is other.
bool starts_with_any(const char* reply, const char* const* prefixes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (starts_with_nocase(reply, prefixes[i])) return true;
    return false;
}

}  // namespace

http_status classify_status(const char* reply, const http_header& header, int follow_redirect) {
    // The reason text is part of the match: "HTTP/1.1 200" without " OK" ends as other.
    static const char* const ok[] = {"HTTP/1.1 200 OK", "HTTP/1.0 200 OK"};
    static const char* const moved[] = {"HTTP/1.0 301", "HTTP/1.1 301", "HTTP/1.0 302",
                                        "HTTP/1.1 302"};
    static const char* const missing[] = {"HTTP/1.0 404", "HTTP/1.1 404"};
    if (starts_with_any(reply, ok, 2)) return http_status::ok;
    // A 301 or 302 that is not to be followed, or has no location, falls through to other.
    if (follow_redirect && starts_with_any(reply, moved, 4) && header.location[0] != '\0') {
        return header.locationTooLong ? http_status::redirect_too_long : http_status::redirect;
    }
    if (starts_with_any(reply, missing, 2)) return http_status::not_found;
    return http_status::other;
}
