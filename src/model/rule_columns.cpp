/*
 * Copies the four columns of an item and rewrites those an active rule covers. The title is
 * settled first because the later notes quote it, then the item price, then the SKU text, whose
 * SKU count in turn decides the item's quantity. A price that can't be read keeps its text and
 * leaves a note, so the remaining rules still run.
 */
#include "model/rule_columns.h"

#include <cstdint>

#include "model/export_rules.h"
#include "model/price_rule.h"
#include "model/sku_text.h"
#include "model/title_rule.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

std::string apply_sku_rules(const export_rules& rules, const char* sku_props, int* skus,
                            int* refused) {
    *skus = *refused = 0;
    // The price string is both input and output of the price rule, which works because a refusal
    // leaves it untouched.
    return rewrite_sku_text(
        sku_props ? sku_props : "", [&](size_t, std::string* price, std::string* quantity) {
            ++*skus;
            // A price that is no number is kept as it is, and counted.
            if (price_rule_active(rules) && !apply_price_rule(rules, price->c_str(), price))
                ++*refused;
            // A fixed stock replaces the quantity whatever it held.
            if (stock_rule_active(rules)) *quantity = std::to_string(rules.stock);
        });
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
    // With neither rule active, the SKU text and quantity stay the copies made above.
    if (!price_rule_active(rules) && !stock_rule_active(rules)) return;
    int skus = 0, refused = 0;
    out->sku_props = apply_sku_rules(rules, sku_props, &skus, &refused);
    if (refused > 0)
        notes->push_back(gbk_printf("%s @ %d 个规格的价格不是数字，未按导出规则修改",
                                    log_excerpt(out->title).c_str(), refused));
    // A stock of 5 with 3 SKUs gives 15, multiplied in 64 bits; without SKUs it gives 5.
    if (stock_rule_active(rules))
        out->num = std::to_string(static_cast<int64_t>(rules.stock) * (skus > 0 ? skus : 1));
}
