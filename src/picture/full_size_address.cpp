#include "picture/full_size_address.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

const char* const PICTURE_EXTENSIONS[] = {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"};
// Suffixes are taken off at most this many times ("_430x430q90.jpg" then "_.webp").
constexpr int SUFFIX_PASSES = 3;

bool ends_with_nocase(const std::string& text, size_t end, const char* suffix) {
    const size_t n = strlen(suffix);
    return end >= n && strncasecmp(text.c_str() + end - n, suffix, n) == 0;
}

// The length of the picture extension that ends text[0, end), or 0.
size_t picture_extension_at(const std::string& text, size_t end) {
    for (const char* extension : PICTURE_EXTENSIONS)
        if (ends_with_nocase(text, end, extension)) return strlen(extension);
    return 0;
}

// Reads digits at `at`; false when there are none.
bool digits(const std::string& s, size_t* at) {
    const size_t start = *at;
    while (*at < s.size() && isdigit(static_cast<unsigned char>(s[*at]))) ++*at;
    return *at > start;
}

// A letter followed by digits ("q90", "s150"); optional.
bool lettered(const std::string& s, size_t* at, const char* letters) {
    if (*at >= s.size() || !strchr(letters, s[*at])) return true;
    size_t p = *at + 1;
    if (!digits(s, &p)) return false;
    *at = p;
    return true;
}

// A size token: "430x430", "430x430q90", "720x720q50s150", "Q90", "sum".
bool size_token(const std::string& s) {
    if (strcasecmp(s.c_str(), "sum") == 0) return true;
    size_t at = 0;
    if (digits(s, &at)) {
        if (at >= s.size() || s[at] != 'x') return false;
        ++at;
        if (!digits(s, &at)) return false;
    } else if (s.empty() || (s[0] != 'q' && s[0] != 'Q')) {
        return false;
    }
    return lettered(s, &at, "qQ") && lettered(s, &at, "s") && at == s.size();
}

// Where the size suffix that ends path[0, end) begins, or end when there is none.
size_t suffix_start(const std::string& path, size_t end) {
    if (ends_with_nocase(path, end, "_.webp") && picture_extension_at(path, end - 6))
        return end - 6;
    const size_t extension = picture_extension_at(path, end);
    if (!extension) return end;
    const size_t bar = path.rfind('_', end - extension);
    if (bar == std::string::npos || path.find('/', bar) < end) return end;
    const std::string token = path.substr(bar + 1, end - extension - bar - 1);
    return size_token(token) && picture_extension_at(path, bar) ? bar : end;
}

}  // namespace

std::string full_size_address(const std::string& address) {
    const size_t path_end = address.find_first_of("?#");
    size_t end = path_end == std::string::npos ? address.size() : path_end;
    for (int pass = 0; pass < SUFFIX_PASSES; pass++) {
        const size_t start = suffix_start(address, end);
        if (start == end) break;
        end = start;
    }
    if (path_end == std::string::npos) return address.substr(0, end);
    return address.substr(0, end) + address.substr(path_end);
}
