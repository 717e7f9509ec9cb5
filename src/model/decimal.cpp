/*
 * Converts between decimal text and scaled integers using integer arithmetic alone, refusing
 * malformed text without touching the caller's value.
 */
#include "model/decimal.h"

int parse_decimal(const char* text, int decimals, int integer_digits, bool signed_ok,
                  int64_t* scaled) {
    if (!text) return 0;
    const char* p = text;
    bool negative = false;
    if (signed_ok && (*p == '-' || *p == '+')) negative = *p++ == '-';
    int64_t value = 0;
    int before = 0, after = 0;
    for (; *p >= '0' && *p <= '9'; p++, before++) {
        // The digit limits also prevent overflow: integer_digits plus decimals must not exceed 18.
        if (before >= integer_digits) return 0;
        value = value * 10 + (*p - '0');
    }
    if (*p == '.') {
        for (p++; *p >= '0' && *p <= '9'; p++, after++) {
            if (after >= decimals) return 0;
            value = value * 10 + (*p - '0');
        }
    }
    if (*p != '\0' || before + after == 0) return 0;
    // Missing decimals become zeros: "3.5" with two decimals goes from 35 to 350.
    for (; after < decimals; after++) value *= 10;
    *scaled = negative ? -value : value;
    return 1;
}

std::string format_cents(int64_t cents) {
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : cents;
    std::string fraction = std::to_string(magnitude % 100);
    if (fraction.size() < 2) fraction.insert(0, "0");
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + fraction;
}
