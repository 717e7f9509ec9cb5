// The values of an item that the marketplace's seller tool takes, and how they are read: prices
// of 0.01 to 100,000,000.00, quantities of 0 to 999,999, category ids of digits. The one place
// that reads them: the edit dialog, the line check, the package checks, the price rule and the SKU
// text use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A price (item or SKU) in cents: 0.01 to 100,000,000.00, the seller tool's range.
inline constexpr int64_t PRICE_MIN_CENTS = 1;
inline constexpr int64_t PRICE_MAX_CENTS = 10000000000;
// Digits before the point of a price at most (PRICE_MAX_CENTS in yuan has nine).
inline constexpr size_t PRICE_INTEGER_DIGITS_MAX = 9;
// Decimals a price is stored and written with at most.
inline constexpr size_t PRICE_DECIMALS_WRITTEN = 2;
// A quantity (item or SKU): 0 to 999,999, the marketplace's limit, and its digits.
inline constexpr int64_t QUANTITY_MAX = 999999;
inline constexpr size_t QUANTITY_DIGITS_MAX = 6;
// Digits of a category id at most (the marketplace's ids are 64-bit numbers).
inline constexpr size_t CATEGORY_ID_DIGITS_MAX = 19;

// Why a value is refused (UTF-8), as the log and the checks name it.
inline constexpr const char* PRICE_REASON =
    "价格不在 0.01 到 100000000.00 之间，或不是最多两位小数的数字";
inline constexpr const char* QUANTITY_REASON = "数量不在 0 到 999999 之间，或不是整数";

// The decimal `text` in whole cents when it is one from PRICE_MIN_CENTS to PRICE_MAX_CENTS
// (digits, at most one '.', digits; past the second decimal only zeros, as the seller tool takes
// two decimals and a third would be cut); -1 otherwise.
int64_t price_cents(std::string_view text);
// A price as a package writes it: the zeros past its second decimal dropped ("12.500" is
// "12.50"); any other text as it is.
std::string price_as_written(std::string_view text);
// A whole number from 0 to QUANTITY_MAX (digits only, leading zeros allowed), or -1.
int64_t quantity_value(std::string_view text);
