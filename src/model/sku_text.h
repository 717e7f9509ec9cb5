// The SKU text of an item, as the cache and the package's `skuProps` column hold it:
// "price:quantity:code:pid:vid;pid:vid;...;" per SKU. A piece between ";" with at least
// SKU_HEAD_COLONS colons begins a SKU (its head: price, quantity, code and its first pair); the
// pieces after it up to the next head are its further "pid:vid" pairs. The one reader of that
// grammar: the edit dialog, the export rules, the line checks and the package checks use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Colons of a piece that begins a SKU: "price:quantity:code:pid:vid" has four, a head without
// its first pair ("price:quantity:code:") three. A piece with fewer is a pair of the SKU before.
inline constexpr size_t SKU_HEAD_COLONS = 3;

// One SKU of a text. Offsets are into the text parsed.
struct sku_entry {
    size_t head_at = 0, head_length = 0;          // its head piece
    size_t price_at = 0, price_length = 0;        // the price, before the first colon
    size_t quantity_at = 0, quantity_length = 0;  // the quantity, between the first two colons
    std::vector<std::string> pairs;               // its "pid:vid" pairs, the head's own first
};

// The SKUs of `text`, in order; pieces before the first head are no SKU's. Linear in the text.
std::vector<sku_entry> parse_sku_text(std::string_view text);

// The text with the price and quantity of each SKU k replaced by what `rewrite(k, price,
// quantity)` leaves in them (they hold the old values when it is called); every other byte stays.
std::string rewrite_sku_text(
    std::string_view text,
    const std::function<void(size_t k, std::string* price, std::string* quantity)>& rewrite);

// The text with each SKU's price as a package writes it (price_as_written).
std::string sku_prices_as_written(std::string_view text);

// A "pid:vid" pair: digits, the vid of a seller's own value may be negative.
bool sku_property_pair(std::string_view pair);

// What refuses a SKU text: why (UTF-8) and the piece or text at fault (GBK).
struct sku_refusal {
    std::string reason;
    std::string value;
};
// 1 when every SKU's price is a price (price_cents) and its quantity a quantity (quantity_value),
// its pairs are "pid:vid" and no piece stands outside a SKU; else 0 with the first refusal.
[[nodiscard]] int check_sku_text(std::string_view text, sku_refusal* out);

// The sum of the SKUs' quantities, with their number in `skus`; -1 when one is no quantity.
int64_t sku_quantity_sum(std::string_view text, size_t* skus);

// The lowest and the highest SKU price of `text`, in cents: false when it has no SKU or a SKU
// price is no price (check_sku_text names that).
bool sku_price_range(std::string_view text, int64_t* lowest, int64_t* highest);
// Why an item's price of `cents` is refused beside SKUs of `lowest` to `highest` (UTF-8), as the
// seller tool refuses it: "价格 12.50 不在规格价格 129.00 到 129.00 之间". Empty when it lies
// between them (both included).
std::string price_outside_skus(int64_t cents, int64_t lowest, int64_t highest);
