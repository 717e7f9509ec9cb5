/*
 * Takes single values out of the raw query of a request target. A caller cuts the query off, finds
 * the value while it is still encoded, and decodes that value last, so that an encoded "&" inside
 * it does not split it.
 */
#include "query.h"

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string query_of(const std::string& target) {
    size_t mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

int query_raw_value(const std::string& query, const std::string& key, bool last, std::string* out) {
    const std::string prefix = key + "=";
    int found = 0;
    size_t start = 0;
    // For "a=1&a=2" start is 0, then 4, then 8, which is past the size of 7 and ends the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        if (end - start >= prefix.size() && query.compare(start, prefix.size(), prefix) == 0) {
            *out = query.substr(start + prefix.size(), end - start - prefix.size());
            found = 1;
            if (!last) break;
        }
        start = end + 1;
    }
    return found;
}

std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // In "%4" at the very end i + 2 is out of range, so the "%" is copied unchanged.
        int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}
