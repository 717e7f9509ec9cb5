// Address parsing and the two address helpers: form encoding and the file extension.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/http.h"

namespace {

// Returns length + 1 bytes from malloc, terminated here because the source range need not be. The
// owner releases them with free.
char* copy_bytes(const char* begin, size_t length) {
    char* out = static_cast<char*>(malloc(length + 1));
    if (!out) return nullptr;
    memcpy(out, begin, length);
    out[length] = '\0';
    return out;
}

// Leading decimal digits of [begin, end) as a port; 0 when there are none or when they name no
// port (above MAX_PORT): the value stops growing there, so any number of digits is safe.
int leading_port(const char* begin, const char* end) {
    int value = 0;
    for (const char* p = begin; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > MAX_PORT) return 0;
    }
    // No digit at the start leaves 0, which parse_url refuses. Text after the digits is ignored:
    // "80x" gives 80.
    return value;
}

bool begins_http_nocase(const char* address) {
    const char* want = "http";
    for (int i = 0; i < 4; ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

bool passes_unencoded(unsigned char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
           (c >= 'a' && c <= 'z');
}

}  // namespace

int parse_url(const char* address, url_parts* parts) {
    if (!address || !parts) return 0;
    if (!begins_http_nocase(address) && strncmp(address, "//", 2) != 0) return 0;
    const char* first_slash = strchr(address, '/');
    // With a character known to follow the slash, first_slash + 2 is at most the terminating NUL,
    // so the next strchr starts inside the text.
    if (!first_slash || first_slash[1] == '\0') return 0;
    const char* host_begin = first_slash + 2;
    const char* path_begin = strchr(host_begin, '/');
    if (!path_begin) return 0;

    // The access code travels in vendor addresses: "HTTPS:" must not mean plain text either.
    const int tls = strncasecmp(address, "https:", 6) == 0 ? 1 : 0;
    int port = tls ? HTTPS_PORT : 80;
    const char* host_end = path_begin;
    if (host_begin < path_begin) {
        // The search ends at path_begin, so a colon in the path or query is not taken for a port.
        const char* colon = static_cast<const char*>(
            memchr(host_begin, ':', static_cast<size_t>(path_begin - host_begin)));
        if (colon) {
            host_end = colon;
            port = leading_port(colon + 1, path_begin);
            // Port 0, an empty port and one past 65535 would connect somewhere else.
            if (port == 0) return 0;
        }
    }
    char* host = copy_bytes(host_begin, static_cast<size_t>(host_end - host_begin));
    char* path = copy_bytes(path_begin, strlen(path_begin));
    if (!host || !path) {
        free(host);
        free(path);
        return 0;
    }
    parts->host = host;
    parts->path = path;
    parts->port = port;
    parts->tls = tls;
    return 1;
}

void free_url_parts(url_parts* parts) {
    if (!parts) return;
    free(parts->host);
    free(parts->path);
    parts->host = nullptr;
    parts->path = nullptr;
}

// "0x1F;" gives value 31, digits 2 and after at the ";". Without a digit, value and digits stay 0.
hex_number scan_hex(const char* text) {
    hex_number number{0, 0, 0, text};
    if (!text) return number;
    const char* p = text;
    if (p[0] != '\0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    while (*p == ' ' || *p == '\t') ++p;
    uint32_t value = 0;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9') {
            digit = static_cast<unsigned>(*p - '0');
        } else if (*p >= 'a' && *p <= 'f') {
            digit = static_cast<unsigned>(*p - 'a' + 10);
        } else if (*p >= 'A' && *p <= 'F') {
            digit = static_cast<unsigned>(*p - 'A' + 10);
        } else {
            break;
        }
        // Above 0x0FFFFFFF the top four bits are in use and the next shift drops them. Eight
        // significant digits fit and a ninth sets overflow; leading zeros count as digits but
        // never set it.
        if (value > 0x0FFFFFFFu) number.overflow = 1;
        value = value * 16u + digit;
        ++number.digits;
    }
    number.value = static_cast<int>(value);
    number.after = p;
    return number;
}

char* url_encode(const char* text, size_t length, size_t* produced) {
    if (!text) return nullptr;
    // The empty result is an allocation too, so the caller frees it like any other and null still
    // means failure.
    if (text[0] == '\0') {
        if (produced) *produced = 0;
        return static_cast<char*>(calloc(1, 1));
    }
    char* out = static_cast<char*>(calloc(3 * length + 1, 1));
    if (!out) return nullptr;
    static const char digits[] = "0123456789ABCDEF";
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that byte 0xE4 gives the indexes 14 and 4, hence "%E4"; a negative char
        // would index before the table.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out[n++] = '+';
        } else if (passes_unencoded(c)) {
            out[n++] = static_cast<char>(c);
        } else {
            out[n++] = '%';
            out[n++] = digits[c >> 4];
            out[n++] = digits[c & 15];
        }
    }
    out[n] = '\0';
    if (produced) *produced = n;
    return out;
}

char* url_extension(const char* address, char* out, size_t size) {
    if (!address || !out) return nullptr;
    const char* slash = strrchr(address, '/');
    if (!slash) return nullptr;
    const char* dot = strrchr(slash, '.');
    if (!dot) return nullptr;
    const char* begin = dot + 1;
    const char* end = strchr(begin, '?');
    if (!end) end = strchr(begin, '#');
    if (!end) end = begin + strlen(begin);
    size_t length = static_cast<size_t>(end - begin);
    if (length > size) length = size;
    memcpy(out, begin, length);
    out[length] = '\0';
    return out;
}

std::string url_encoded(const std::string& text) {
    // A failed allocation comes back as an empty string, just as empty text does.
    size_t produced = 0;
    char* encoded = url_encode(text.c_str(), text.size(), &produced);
    if (!encoded) return std::string();
    std::string out(encoded, produced);
    free(encoded);
    return out;
}
