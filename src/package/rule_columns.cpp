/*
 * Applies the export rules to the title, price, quantity and SKU text of one item. The output
 * starts as a copy of the stored values, and each active rule then overwrites its own columns. The
 * title goes first, so later notes quote the new one. The SKU text is rewritten before the
 * quantity, because a fixed stock is multiplied by the number of SKUs found there.
 */
#include "package/rule_columns.h"

#include <cstdint>

#include "package/export_rules.h"
#include "package/price_rule.h"
#include "package/title_rule.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

// Colons of an entry that begins a SKU: "price:quantity:code:properties".
constexpr size_t SKU_HEAD_COLONS = 3;

size_t colons_in(const std::string& piece) {
    size_t n = 0;
    for (char c : piece) n += c == ':';
    return n;
}

// Rewrites one SKU head "price:quantity:rest": a fixed stock replaces the quantity whatever it
// held. 0 when the price rule applies and the price is no number (the price is then kept).
int rewrite_head(const export_rules& rules, const std::string& piece, std::string* out) {
    const size_t first = piece.find(':');
    // Needs two colons in the piece; the caller's count of three ensures them.
    const size_t second = piece.find(':', first + 1);
    const std::string price = piece.substr(0, first);
    std::string new_price = price;
    const int priced =
        !price_rule_active(rules) || apply_price_rule(rules, price.c_str(), &new_price);
    // With a stock of 7, "10:5:A:1:2" becomes "10:7:A:1:2" when no price rule is active. The tail
    // is taken from the second colon on, so it brings its own separator.
    const std::string quantity = stock_rule_active(rules)
                                     ? std::to_string(rules.stock)
                                     : piece.substr(first + 1, second - first - 1);
    *out = new_price + ":" + quantity + piece.substr(second);
    return priced;
}

}  // namespace

std::string apply_sku_rules(const export_rules& rules, const char* sku_props, int* skus,
                            int* refused) {
    *skus = *refused = 0;
    const std::string text = sku_props ? sku_props : "";
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        size_t end = text.find(';', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        const std::string piece = text.substr(start, end - start);
        std::string rewritten = piece;
        // The properties of a SKU may hold ';' too, so a piece with fewer colons continues the SKU
        // before it and is copied as it is: "10:5:A:1:2;3:4;" is one SKU, not two.
        if (colons_in(piece) >= SKU_HEAD_COLONS) {
            ++*skus;
            if (!rewrite_head(rules, piece, &rewritten)) ++*refused;
        }
        out += rewritten;
        // A text ending in ';' gives an empty last piece, so the closing ';' is kept and none is
        // added.
        if (last) return out;
        out += ';';
        start = end + 1;
    }
}

void apply_export_rules(const export_rules& rules, const char* title, const char* price,
                        const char* num, const char* sku_props, ruled_columns* out,
                        std::vector<std::string>* notes) {
    out->title = title ? title : "";
    out->price = price ? price : "";
    out->num = num ? num : "";
    out->sku_props = sku_props ? sku_props : "";
    if (title_rule_active(rules)) {
        bool cut = false;
        out->title = apply_title_rule(rules, title, &cut);
        if (cut)
            notes->push_back(gbk_printf("标题超出 %zu 字节，已截短为：%s", TITLE_LIMIT_BYTES,
                                        out->title.c_str()));
    }
    if (price_rule_active(rules) && !apply_price_rule(rules, out->price.c_str(), &out->price))
        notes->push_back(
            gbk_printf("%s @ 宝贝价格不是数字，未按导出规则修改", log_excerpt(out->title).c_str()));
    // Past this point at least one rule touches the SKUs; otherwise the copies made above stand.
    if (!price_rule_active(rules) && !stock_rule_active(rules)) return;
    int skus = 0, refused = 0;
    out->sku_props = apply_sku_rules(rules, sku_props, &skus, &refused);
    if (refused > 0)
        notes->push_back(gbk_printf("%s @ %d 个规格的价格不是数字，未按导出规则修改",
                                    log_excerpt(out->title).c_str(), refused));
    // Stock is per SKU: 5 with three SKUs gives 15, and 5 for an item without SKUs. The product is
    // taken in 64 bits.
    if (stock_rule_active(rules))
        out->num = std::to_string(static_cast<int64_t>(rules.stock) * (skus > 0 ? skus : 1));
}
