/*
 * Decides whether an item's category id, price, quantity and SKU text can go into a line, and
 * stops at the first value that cannot. check_line_values tests the item columns and then hands
 * the SKU text to check_sku_props, which cuts it at ";" and passes the heads on to check_sku_head.
 * Item and SKU prices share line_price_cents, and quantities share quantity_value, so both levels
 * obey one range. No state is kept between calls, and `out` is written only on a refusal.
 */
#include "package/line_values.h"

#include <string_view>

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number from 0 to LINE_QUANTITY_MAX, or -1.
int64_t quantity_value(std::string_view text) {
    if (!all_digits(text)) return -1;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Leading zeros are gone by now, so "000123" counts as three digits. More than six digits is
    // beyond the limit anyway, and stopping here keeps std::stoll from throwing on an overlong
    // number.
    if (text.size() > 6) return -1;
    const int64_t value = std::stoll(std::string(text));
    return value <= LINE_QUANTITY_MAX ? value : -1;
}

// A "pid:vid" pair of a SKU's properties: digits, the vid of a custom value may be negative.
bool property_pair(std::string_view pair) {
    const size_t colon = pair.find(':');
    if (colon == std::string_view::npos) return false;
    // Splits at the first colon only; a second one stays in the vid and fails the digit test.
    std::string_view vid = pair.substr(colon + 1);
    if (!vid.empty() && vid.front() == '-') vid.remove_prefix(1);
    return all_digits(pair.substr(0, colon)) && all_digits(vid);
}

int refuse(line_refusal* out, const char* field, const char* reason, std::string_view value) {
    *out = {field, reason, std::string(value)};
    return 0;
}

const char* const PRICE_REASON = "价格不在 0.01 到 100000000.00 之间，或不是数字";
const char* const QUANTITY_REASON = "数量不在 0 到 999999 之间，或不是整数";

// One SKU head "price:quantity:code:pid:vid" (or without its first pair: "price:quantity:code:").
int check_sku_head(std::string_view head, line_refusal* out) {
    // The caller has counted at least three colons, so these searches succeed; without that, npos
    // + 1 would wrap to 0. "12.50:3:A1:20:30" gives price 12.50, quantity 3 and pair "20:30"; the
    // code "A1" is not examined.
    const size_t first = head.find(':');
    const size_t second = head.find(':', first + 1);
    const size_t third = head.find(':', second + 1);
    if (line_price_cents(std::string(head.substr(0, first))) < 0)
        return refuse(out, "skuProps", PRICE_REASON, head);
    if (quantity_value(head.substr(first + 1, second - first - 1)) < 0)
        return refuse(out, "skuProps", QUANTITY_REASON, head);
    const std::string_view pair = head.substr(third + 1);
    if (!pair.empty() && !property_pair(pair))
        return refuse(out, "skuProps", "规格的属性不是 pid:vid", head);
    return 1;
}

int check_sku_props(std::string_view text, line_refusal* out) {
    bool in_sku = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        size_t colons = 0;
        for (char c : piece) colons += c == ':';
        // Three or more colons open a SKU, and one colon adds a pair to the SKU already open. In
        // "10:2::1:2;3:4;" the first piece is a head, "3:4" belongs to it and the empty end is
        // skipped.
        if (colons >= 3) {
            if (!check_sku_head(piece, out)) return 0;
            in_sku = true;
        } else if (!in_sku || colons != 1 || !property_pair(piece)) {
            return refuse(out, "skuProps", "规格文字不是 价格:数量:编码:pid:vid;pid:vid; 的形式",
                          text);
        }
    }
    return 1;
}

}  // namespace

int64_t line_price_cents(const std::string& text) {
    const size_t dot = text.find('.');
    std::string_view whole = std::string_view(text).substr(0, dot);
    const std::string_view fraction =
        dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1);
    if (!all_digits(whole) || (dot != std::string::npos && !all_digits(fraction))) return -1;
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    if (whole.size() > 9) return -1;
    int64_t cents = std::stoll(std::string(whole)) * 100;
    for (size_t i = 0; i < 2 && i < fraction.size(); i++)
        cents += (fraction[i] - '0') * (i == 0 ? 10 : 1);
    // Decimals past the second are cut off, so 100000000.001 would pass as exactly the maximum; a
    // nonzero digit there marks it as above.
    const bool beyond =
        fraction.size() > 2 && fraction.substr(2).find_first_not_of('0') != std::string_view::npos;
    if (cents < LINE_PRICE_MIN_CENTS || cents > LINE_PRICE_MAX_CENTS ||
        (cents == LINE_PRICE_MAX_CENTS && beyond))
        return -1;
    return cents;
}

int check_line_values(const char* cid, const char* price, const char* num, const char* sku_props,
                      line_refusal* out) {
    // An empty item column (a value the cache never had) is written empty, as before; only a
    // value that is there must be one the seller tool takes.
    const std::string_view id = cid ? cid : "";
    if (!id.empty() && (!all_digits(id) || id.size() > LINE_ID_DIGITS_MAX))
        return refuse(out, "cid", "类目 ID 不是数字", id);
    const std::string item_price = price ? price : "";
    if (!item_price.empty() && line_price_cents(item_price) < 0)
        return refuse(out, "price", PRICE_REASON, item_price);
    const std::string_view quantity = num ? num : "";
    if (!quantity.empty() && quantity_value(quantity) < 0)
        return refuse(out, "num", QUANTITY_REASON, quantity);
    return check_sku_props(sku_props ? sku_props : "", out);
}
