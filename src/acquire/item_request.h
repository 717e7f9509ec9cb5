// The address of one item-data request, from the ITEM_DATA_URL_TEMPLATE setting.
#pragma once

#include <string>

// Fills the template with a random integer 1..3, service_code, the URL-encoded service_account,
// the id and the list's row count. 1 with the address in *out; 0 when the template does not hold
// exactly those five conversions (printf would read arguments that are not there) or the
// address would be longer than REQUEST_ADDRESS_MAX, with the cause in `why` (GBK; may be null).
[[nodiscard]] int item_request_address(const char* id, int row_count, std::string* out,
                                       std::string* why = nullptr);
