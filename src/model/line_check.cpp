#include "model/line_check.h"

#include "model/item_values.h"
#include "model/sku_text.h"
#include "util/text.h"

namespace {

int refuse(line_refusal* out, const char* field, const std::string& reason,
           std::string_view value) {
    *out = {field, reason, std::string(value)};
    return 0;
}

}  // namespace

int check_line_values(const char* cid, const char* price, const char* num, const char* sku_props,
                      line_refusal* out) {
    // An empty item column (a value the cache never had) is written empty, as before; only a
    // value that is there must be one the seller tool takes.
    const std::string_view id = cid ? cid : "";
    if (!id.empty() && (!all_digits(id) || id.size() > CATEGORY_ID_DIGITS_MAX))
        return refuse(out, "cid", "类目 ID 不是数字", id);
    const std::string_view item_price = price ? price : "";
    if (!item_price.empty() && price_cents(item_price) < 0)
        return refuse(out, "price", PRICE_REASON, item_price);
    const std::string_view quantity = num ? num : "";
    if (!quantity.empty() && quantity_value(quantity) < 0)
        return refuse(out, "num", QUANTITY_REASON, quantity);
    sku_refusal sku;
    const std::string_view skus = sku_props ? sku_props : "";
    if (!check_sku_text(skus, &sku)) return refuse(out, "skuProps", sku.reason, sku.value);
    int64_t lowest = 0, highest = 0;
    if (!item_price.empty() && sku_price_range(skus, &lowest, &highest)) {
        const std::string outside = price_outside_skus(price_cents(item_price), lowest, highest);
        if (!outside.empty()) return refuse(out, "price", outside, item_price);
    }
    return 1;
}
