// Exact decimal prices for the export rules: price texts like "158.60" are read into whole
// numbers of small units, worked on with integers only, and written back with two decimals, so
// that no binary fraction ever decides a rounding.
#pragma once

#include <cstdint>
#include <string>

struct export_rules;

// Digits a price may have before its point, and decimals after it.
inline constexpr int PRICE_INTEGER_DIGITS_MAX = 9;
inline constexpr int PRICE_DECIMALS_MAX = 6;

// Reads an optional sign (when `signed_ok`), digits, and an optional "." with at most
// `decimals` digits (at least one digit in all, at most `integer_digits` before the point) into
// a whole number of 10^-decimals units. 1 read, 0 not such a number.
[[nodiscard]] int parse_decimal(const char* text, int decimals, int integer_digits, bool signed_ok,
                                int64_t* scaled);

// The price `text` after the rules: × factor, + amount, rounded as asked, never below 0.01,
// with two decimals. Returns 1 with the new text in `out`, 0 when `text` is no price of at most
// PRICE_INTEGER_DIGITS_MAX digits and PRICE_DECIMALS_MAX decimals (`out` untouched).
[[nodiscard]] int apply_price_rule(const export_rules& rules, const char* text, std::string* out);

// "%d.%02d" of a number of cents, with a "-" when negative.
std::string format_cents(int64_t cents);
