// The order of the main window's item list when the user sorts it by a column, without widgets.
#pragma once

#include <string>
#include <vector>

// The columns the list sorts by: the title (its GBK bytes), the price and the export's price (as
// numbers). The numbers are the list's column numbers.
enum class list_column { title = 0, price = 1, export_price = 3 };

struct list_sort_key {
    std::string title, price;       // GBK, as the row shows them
    std::string export_price = {};  // as the row shows it; often empty
};

// The rows' old places in their new order; rows that compare equal keep their order. Prices that
// are no number (an empty export price too) come after every number (in either direction),
// ordered as text.
std::vector<int> list_sort_order(const std::vector<list_sort_key>& rows, list_column column,
                                 bool descending);
