#include "common/settings_template.h"

#include <strings.h>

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

// Skips the digits of a width or precision at *p; false when there are more than allowed.
bool skip_field_digits(const char** p) {
    int digits = 0;
    while (**p >= '0' && **p <= '9') {
        ++*p;
        if (++digits > TEMPLATE_FIELD_DIGITS) return false;
    }
    return true;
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

bool names_local_file(const std::string& value) {
    const char* text = value.c_str();
    return !value.empty() && strncasecmp(text, "http://", 7) != 0 &&
           strncasecmp(text, "https://", 8) != 0 && strncmp(text, "//", 2) != 0;
}

std::string local_file_path(const std::string& value, const std::string& program_folder) {
    if (!value.empty() && value[0] == '/') return value;
    return program_folder + "/" + value;
}
