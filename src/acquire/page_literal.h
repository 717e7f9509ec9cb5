// A bounded reader of the object literals in item pages and in the answers of their data calls:
// JSON, and the habits of page scripts. It reads text; it never runs any.
#pragma once

#include <cstddef>
#include <string_view>

#include "acquire/item_record.h"

// What the reader takes besides JSON.
enum class literal_dialect {
    json,    // JSON exactly
    object,  // and texts in single quotes, unquoted keys, trailing commas, TABs inside texts
    script,  // and comments between tokens, "\xHH" escapes, and values that are expressions
             // (a call, `+new Date`, a function), which are passed over and read as null
};

// The outcome of one reading.
struct literal_reading {
    json_document value;     // the literal; texts in UTF-8, numbers as raw items (their JSON text)
    size_t end = 0;          // the byte after the literal
    size_t error_at = 0;     // where the reading stopped, on failure
    const char* error = "";  // why, in UTF-8, on failure ("数据不完整" for a cut literal)
};

// Reads the literal (an object, array, text, number, true, false or null) that starts at `at`
// of `text` (UTF-8), after blanks. Nesting deeper than PAGE_LITERAL_DEPTH_MAX and more than
// PAGE_LITERAL_VALUES_MAX values are refused; the time is linear in the bytes read. An escape of
// half a surrogate pair alone, and "\u0000", are dropped. Duplicate keys are all kept in order
// (lookups take the first). Returns 1 (value and end set), 0 when no literal stands there (error
// and error_at set), -1 when memory ran out.
[[nodiscard]] int read_page_literal(std::string_view text, size_t at, literal_dialect dialect,
                                    literal_reading* out);

// The text of a value that holds a number or a text: a raw number's JSON text, or a text's own;
// null for any other value.
const char* literal_scalar_text(const cJSON* value);
