// Item records from the vendor's item-data service: decoding the reply, telling its kind, and
// mapping `item_get_response` -> `item` onto the 36 values of one `cache` row.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>
#include <memory>
#include <string>

#include "model/item_record.h"

struct json_deleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using json_document = std::unique_ptr<cJSON, json_deleter>;

// Converts the UTF-8 reply body to GBK (characters without a GBK form dropped) and parses it.
// Null when the body is not JSON (the unparseable outcome).
json_document decode_item_reply(const char* body, size_t length);

enum class item_reply_kind { item, service_error, malformed, unparseable };

struct item_reply_class {
    item_reply_kind kind;
    const cJSON* item;    // the `item` object when kind is item; owned by the document
    std::string sub_msg;  // the service's message (GBK) when kind is service_error
};

// Tells what a decoded reply holds. A null document is unparseable; an `item_get_response`
// without an `item` object, or an `error_response` without a `sub_msg` text, is malformed.
item_reply_class classify_item_reply(const cJSON* document);

// A number-like text of a record that is not a number.
struct bad_number {
    const char* column;        // "price" or "item_weight"; null when every one is a number
    const std::string* value;  // the record's text
};
// The number-like texts (price, and item_weight when given) go into the package without quotes,
// so they must be plain decimal numbers ("12", "12.50"). Returns the first that is not.
bad_number find_bad_number(const item_record& record);

// Fills `out` from the `item` object (atTime from clock_now). Returns 1, or 0 when a required
// key is missing or has another JSON type (the reply then counts as malformed; `out` is
// partly filled and must not be stored).
[[nodiscard]] int map_item_record(const cJSON* item, item_record* out);
