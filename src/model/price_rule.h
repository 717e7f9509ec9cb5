// Exact decimal prices for the export rules: price texts like "158.60" are read into whole
// numbers of small units, worked on with integers only, and written back with two decimals, so
// that no binary fraction ever decides a rounding.
#pragma once

#include <cstdint>
#include <string>

struct export_rules;

// Decimals a price the rules read may have after its point.
inline constexpr int PRICE_DECIMALS_MAX = 6;

// The price `text` after the rules: × factor, + amount, rounded as asked, never below 0.01,
// with two decimals. Returns 1 with the new text in `out`, 0 when `text` is no price of at most
// PRICE_INTEGER_DIGITS_MAX digits (item_values.h) and PRICE_DECIMALS_MAX decimals (`out`
// untouched).
[[nodiscard]] int apply_price_rule(const export_rules& rules, const char* text, std::string* out);
