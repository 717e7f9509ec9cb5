#include "model/price_rule.h"

#include "model/export_rules.h"

namespace {

using wide = __int128;

// Work unit: 10^-10 of a yuan, the product of a price in millionths and a factor in
// ten-thousandths, so the product is exact.
constexpr int64_t MICROS_PER_CENT = 10000;
constexpr wide UNITS_PER_CENT = wide(MICROS_PER_CENT) * PRICE_FACTOR_ONE;
constexpr wide UNITS_PER_TENTH = UNITS_PER_CENT * 10;
constexpr wide UNITS_PER_YUAN = UNITS_PER_CENT * 100;
constexpr wide NINETY_CENTS = UNITS_PER_CENT * 90;
constexpr int64_t LOWEST_CENTS = 1;

wide floor_div(wide a, wide b) {
    wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

wide ceil_div(wide a, wide b) {
    wide q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Half a unit rounds up.
wide round_to(wide value, wide unit) {
    return floor_div(value + unit / 2, unit) * unit;
}

wide apply_rounding(wide value, price_rounding rounding) {
    switch (rounding) {
        case price_rounding::tenth:
            return round_to(value, UNITS_PER_TENTH);
        case price_rounding::whole:
            return round_to(value, UNITS_PER_YUAN);
        case price_rounding::ninety:
            // The least n + 0.90 at or above the value.
            return ceil_div(value - NINETY_CENTS, UNITS_PER_YUAN) * UNITS_PER_YUAN + NINETY_CENTS;
        case price_rounding::none:
            break;
    }
    return round_to(value, UNITS_PER_CENT);
}

}  // namespace

int parse_decimal(const char* text, int decimals, int integer_digits, bool signed_ok,
                  int64_t* scaled) {
    if (!text) return 0;
    const char* p = text;
    bool negative = false;
    if (signed_ok && (*p == '-' || *p == '+')) negative = *p++ == '-';
    int64_t value = 0;
    int before = 0, after = 0;
    for (; *p >= '0' && *p <= '9'; p++, before++) {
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
    for (; after < decimals; after++) value *= 10;
    *scaled = negative ? -value : value;
    return 1;
}

int apply_price_rule(const export_rules& rules, const char* text, std::string* out) {
    int64_t micros = 0;
    if (!parse_decimal(text, PRICE_DECIMALS_MAX, PRICE_INTEGER_DIGITS_MAX, false, &micros))
        return 0;
    const wide value = wide(micros) * rules.price_factor + wide(rules.price_add) * UNITS_PER_CENT;
    const wide cents = apply_rounding(value, rules.rounding) / UNITS_PER_CENT;
    *out = format_cents(cents < LOWEST_CENTS ? LOWEST_CENTS : static_cast<int64_t>(cents));
    return 1;
}

std::string format_cents(int64_t cents) {
    const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : cents;
    std::string fraction = std::to_string(magnitude % 100);
    if (fraction.size() < 2) fraction.insert(0, "0");
    return (cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + fraction;
}
