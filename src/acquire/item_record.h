// Item records from the vendor's item-data service: decoding the reply, telling its kind, and
// mapping `item_get_response` -> `item` onto the 36 values of one `cache` row.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/item_record.h"

struct json_deleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using json_document = std::unique_ptr<cJSON, json_deleter>;

// Converts the UTF-8 reply body to GBK (characters without a GBK form dropped) and parses it.
// A "\uXXXX" escape of half a surrogate pair without its other half is dropped the same way.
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

// What the mapping found wanting in one record, for the log.
struct item_record_note {
    // Optional members the record lacks (absent or null), mapped to their neutral values:
    // "location" (or "location.state", "location.city") and the texts "desc", "props",
    // "input_pids", "input_str" to "", "valid_thru" to 7, "has_invoice" and "has_warranty" to
    // false. Open-platform answers carry only the members their caller asked for.
    std::vector<std::string> filled;
    std::string refusal;  // GBK: the member missing or wrong, when the record was refused
};

// The neutral value of a lacking `valid_thru`: the marketplace's own listing period.
inline constexpr long long ITEM_VALID_THRU_NEUTRAL = 7;

// The neutral value of a member of item_record_note::filled as the log writes it: "7",
// "false" or "\"\"".
std::string item_record_neutral_value(const std::string& member);

// The log line of `note` in GBK: the refusal, or the members given neutral values; "" when
// the record lacked nothing.
std::string item_record_note_text(const item_record_note& note);

// Fills `out` from the `item` object (atTime from clock_now). Returns 1, or 0 when a required
// member is missing, a member has another JSON type, a number that must be whole is not (cid,
// num, valid_thru, a SKU quantity, num_iid: no rounding to another item's id), or two SKUs have
// the same property combination (the reply then counts as malformed; `out` is partly filled and
// must not be stored). `note`, when given, receives what was filled or why it was refused.
[[nodiscard]] int map_item_record(const cJSON* item, item_record* out, item_record_note* note);
[[nodiscard]] int map_item_record(const cJSON* item, item_record* out);
