// The export rules applied to the four columns of one package line they name: title, price,
// quantity and the SKU list (skuProps). Every other column is left to the writer as it is.
#pragma once

#include <string>
#include <vector>

struct export_rules;

// The rewritten columns, GBK.
struct ruled_columns {
    std::string title;
    std::string price;
    std::string num;
    std::string sku_props;
};

// The SKU list `sku_props` (entries "price:quantity:code:properties" separated by ";", the
// properties themselves holding ";"-separated "pid:vid" pairs) with each SKU's price under the
// price rule and its quantity under the stock rule; every other byte stays. `skus` receives the
// number of SKUs found, `refused` the number whose price is no number (that price is kept).
std::string apply_sku_rules(const export_rules& rules, const char* sku_props, int* skus,
                            int* refused);

// Applies the rules to the cache values of one item (GBK, null as ""). A fixed stock gives
// every SKU that quantity and the item the sum over its SKUs (the quantity alone without SKUs).
// `notes` receives the log lines (GBK) of what could not be done as asked or was cut.
void apply_export_rules(const export_rules& rules, const char* title, const char* price,
                        const char* num, const char* sku_props, ruled_columns* out,
                        std::vector<std::string>* notes);
