// The values of an item line that the seller tool cannot take: a price, SKU price, quantity or
// category id out of its range or no number at all, and a SKU text of neither SKU form. Such an
// item is refused rather than written verbatim.
#pragma once

#include <cstdint>
#include <string>

// A price (item or SKU) in cents: 0.01 to 100,000,000.00, the seller tool's range.
inline constexpr int64_t LINE_PRICE_MIN_CENTS = 1;
inline constexpr int64_t LINE_PRICE_MAX_CENTS = 10000000000;
// A quantity (item or SKU): 0 to 999,999, the marketplace's limit.
inline constexpr int64_t LINE_QUANTITY_MAX = 999999;
// Digits of a category id at most (the marketplace's ids are 64-bit numbers).
inline constexpr size_t LINE_ID_DIGITS_MAX = 19;

// What refuses a line: the column key, what is wrong with it (UTF-8) and the value (GBK).
struct line_refusal {
    std::string field;
    std::string reason;
    std::string value;
};

// Checks the values of one item as they are to be written (GBK, null as ""): `cid` digits only,
// `price` a decimal from 0.01 to 100,000,000.00, `num` a whole number from 0 to 999,999 (each
// when not empty), and `sku_props` SKUs "price:quantity:code:pid:vid" followed by ";pid:vid"
// pairs, whose prices (empty ones too) and quantities obey the same ranges. Returns 1 when the line
// can be written, else 0 with the first refusal in `out`.
[[nodiscard]] int check_line_values(const char* cid, const char* price, const char* num,
                                    const char* sku_props, line_refusal* out);

// The decimal `text` in whole cents when it is one from LINE_PRICE_MIN_CENTS to
// LINE_PRICE_MAX_CENTS (digits, at most one '.', digits; digits after the second decimal only
// when the value stays in the range); -1 otherwise.
int64_t line_price_cents(const std::string& text);
