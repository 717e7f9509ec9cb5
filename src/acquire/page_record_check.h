// The checks of the values a page gives, before they become a record: ids digits, prices
// 0.01 to 100,000,000.00, quantities 0 to 999,999 (the item's the sum of its SKUs'), sale
// properties, pictures, the shipping place, the aliases within the package's bytes.
#pragma once

#include <string>

#include "acquire/page_item.h"
#include "acquire/page_record_json.h"

// Checks `item` and fills `out` with the record's values (a price normalised to two
// decimals, "//" addresses given https:, the place split). Returns 1, or 0 with the first value
// that cannot be used named in `refusal` (UTF-8). What was read, filled with a neutral value,
// lacking or changed is added to item->findings either way.
[[nodiscard]] int check_page_item(page_item* item, page_record_values* out, std::string* refusal);
