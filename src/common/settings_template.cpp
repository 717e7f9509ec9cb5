#include "common/settings_template.h"

#include <cstring>

namespace {

// The argument kind a conversion letter consumes, or 0 when the letter is not accepted.
char argument_kind(char conversion) {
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
