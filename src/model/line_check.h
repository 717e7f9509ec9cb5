// The check of an item's line before it is written: the values the seller tool would refuse
// keep the item out of the package, named.
#pragma once

#include <string>

// What refuses a line: the column key, what is wrong with it (UTF-8) and the value (GBK).
struct line_refusal {
    std::string field;
    std::string reason;
    std::string value;
};

// Checks the values of one item as they are to be written (GBK, null as ""): `cid` digits only,
// `price` a price, `num` a quantity (each when not empty), and `sku_props` a SKU text whose
// prices (empty ones too) and quantities obey the same ranges, with `price` (when not empty)
// between the lowest and the highest SKU price. Returns 1 when the line can be
// written, else 0 with the first refusal in `out`.
[[nodiscard]] int check_line_values(const char* cid, const char* price, const char* num,
                                    const char* sku_props, line_refusal* out);
