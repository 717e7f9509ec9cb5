#include "model/price_rule.h"

#include "model/decimal.h"
#include "model/export_rules.h"
#include "model/item_values.h"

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

int apply_price_rule(const export_rules& rules, const char* text, std::string* out) {
    int64_t micros = 0;
    if (!parse_decimal(text, PRICE_DECIMALS_MAX, static_cast<int>(PRICE_INTEGER_DIGITS_MAX), false,
                       &micros))
        return 0;
    const wide value = wide(micros) * rules.price_factor + wide(rules.price_add) * UNITS_PER_CENT;
    const wide cents = apply_rounding(value, rules.rounding) / UNITS_PER_CENT;
    *out = format_cents(cents < LOWEST_CENTS ? LOWEST_CENTS : static_cast<int64_t>(cents));
    return 1;
}
