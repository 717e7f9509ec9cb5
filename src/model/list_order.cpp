#include "model/list_order.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace {

// The price as a number; false for an empty text, one with anything after the number, and "nan"
// or "inf" (a NaN compares with nothing, which would leave the sort without an order).
bool price_number(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(*value);
}

}  // namespace

std::vector<int> list_sort_order(const std::vector<list_sort_key>& rows, list_column column,
                                 bool descending) {
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    struct price_key {
        bool number;
        double value;
    };
    auto price_of = [&](int row) -> const std::string& {
        return column == list_column::export_price ? rows[row].export_price : rows[row].price;
    };
    std::vector<price_key> prices(rows.size());
    if (column != list_column::title)
        for (size_t i = 0; i < rows.size(); i++)
            prices[i].number = price_number(price_of(static_cast<int>(i)), &prices[i].value);
    auto before = [&](int a, int b) {
        if (column == list_column::title)
            return descending ? rows[b].title < rows[a].title : rows[a].title < rows[b].title;
        const price_key &pa = prices[a], &pb = prices[b];
        if (pa.number != pb.number) return pa.number;  // numbers first
        if (!pa.number) return descending ? price_of(b) < price_of(a) : price_of(a) < price_of(b);
        return descending ? pb.value < pa.value : pa.value < pb.value;
    };
    std::stable_sort(order.begin(), order.end(), before);
    return order;
}
