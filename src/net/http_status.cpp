// What a reply's status line asks for, shared by both fetchers.
#include <strings.h>

#include <cstring>

#include "net/http.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int status_code_of(const char* reply) {
    if (!reply || strncasecmp(reply, "HTTP/1.", 7) != 0) return -1;
    if (reply[7] != '0' && reply[7] != '1') return -1;
    const char* code = reply + 8;
    if (code[0] != ' ' || !is_digit(code[1]) || !is_digit(code[2]) || !is_digit(code[3])) return -1;
    // The reason phrase is optional; whatever follows the code must part it from the phrase.
    char after = code[4];
    if (after != ' ' && after != '\r' && after != '\n' && after != '\0') return -1;
    int value = (code[1] - '0') * 100 + (code[2] - '0') * 10 + (code[3] - '0');
    return value >= 100 ? value : -1;
}

http_status classify_status(const char* reply, const http_header& header, int follow_redirect) {
    int code = status_code_of(reply);
    // 101 switches to another protocol, which this client never asks for.
    if (code >= 100 && code < 200 && code != 101) return http_status::interim;
    if (code == 200) return http_status::ok;
    if (follow_redirect && (code == 301 || code == 302) && header.location[0] != '\0') {
        return header.locationTooLong ? http_status::redirect_too_long : http_status::redirect;
    }
    if (code == 404) return http_status::not_found;
    return http_status::other;
}
