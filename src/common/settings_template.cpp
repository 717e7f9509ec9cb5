#include "common/settings_template.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings.h"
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

// Skips the digits of a width or precision at *p; false when there are more than allowed.
bool skip_field_digits(const char** p) {
    int digits = 0;
    while (**p >= '0' && **p <= '9') {
        ++*p;
        if (++digits > TEMPLATE_FIELD_DIGITS) return false;
    }
    return true;
}

// The code a log line shows in the place of service_code.
constexpr const char* CODE_SHOWN = "***";

}  // namespace

int template_matches(const char* format, const char* expected) {
    if (!format || !expected) return 0;
    const char* want = expected;
    for (const char* p = format; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        while (*p && strchr("-+ #0", *p)) p++;
        if (!skip_field_digits(&p)) return 0;
        if (*p == '.') {
            p++;
            if (!skip_field_digits(&p)) return 0;
        }
        char kind = argument_kind(*p);
        if (!kind || *want != kind) return 0;
        want++;
    }
    return *want == '\0';
}

address_fill fill_service_address(const std::string& format_text, const std::string& code,
                                  std::string* address) {
    address->clear();
    const char* format = format_text.c_str();
    if (!template_matches(format, "fss")) return address_fill::bad_template;
    const std::string encoded = url_encoded(settings().service_account);
    const char* account = encoded.c_str();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(nullptr, 0, format, APP_VERSION, code.c_str(), account);
    if (length < 0) return address_fill::bad_template;
    if (static_cast<size_t>(length) > REQUEST_ADDRESS_MAX) return address_fill::too_long;
    address->assign(static_cast<size_t>(length), '\0');
    snprintf(address->data(), address->size() + 1, format, APP_VERSION, code.c_str(), account);
#pragma GCC diagnostic pop
    return address_fill::ok;
}

std::string service_request_address(const std::string& format) {
    std::string address;
    (void)fill_service_address(format, settings().service_code, &address);
    return address;
}

std::string service_address_shown(const std::string& format) {
    std::string address;
    (void)fill_service_address(format, settings().service_code.empty() ? "" : CODE_SHOWN, &address);
    return address;
}

bool names_local_file(const std::string& value) {
    const char* text = value.c_str();
    return !value.empty() && strncasecmp(text, "http://", 7) != 0 &&
           strncasecmp(text, "https://", 8) != 0 && strncmp(text, "//", 2) != 0;
}

std::string local_file_path(const std::string& value, const std::string& program_folder) {
    if (!value.empty() && value[0] == '/') return value;
    return program_folder + "/" + value;
}
