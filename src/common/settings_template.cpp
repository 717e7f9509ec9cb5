#include "common/settings_template.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/shared_state.h"
#include "net/http.h"

namespace {

// The argument kind a conversion letter consumes, or 0 when the letter is not accepted.
char argument_kind(char conversion) {
    if (conversion == '\0') return 0;  // a "%" at the end: strchr would find the terminator
    if (conversion == 'd' || conversion == 'i') return 'd';
    if (strchr("fFeEgG", conversion)) return 'f';
    if (conversion == 's') return 's';
    return 0;
}

}  // namespace

int template_matches(const char* format, const char* expected) {
    if (!format || !expected) return 0;
    const char* want = expected;
    for (const char* p = format; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && strchr("-+ #0", *p)) p++;
        while (*p >= '0' && *p <= '9') p++;
        if (*p == '.') {
            p++;
            while (*p >= '0' && *p <= '9') p++;
        }
        char kind = argument_kind(*p);
        if (!kind || *want != kind) return 0;
        want++;
    }
    return *want == '\0';
}

std::string service_request_address(const std::string& format_text, const std::string& service_code,
                                    const std::string& service_account) {
    const char* format = format_text.c_str();
    if (!template_matches(format, "fss")) return std::string();
    const std::string encoded = url_encoded(service_account);
    const char* account = encoded.c_str();
    int length = snprintf(nullptr, 0, format, APP_VERSION, service_code.c_str(), account);
    std::string address(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        snprintf(address.data(), address.size() + 1, format, APP_VERSION, service_code.c_str(),
                 account);
    return address;
}
