// The data package file: a UCS-2LE text with a byte-order mark, a fixed three-line head and one
// TAB-separated line per done item of the main window's list.
#pragma once

#include <cstddef>

struct export_rules;

// GBK bytes of one item line, its LF included; a longer line is refused with a log line.
inline constexpr size_t PACKAGE_LINE_LIMIT = 524287;
// GBK bytes of the custom property text of one item; a longer text refuses the item.
inline constexpr size_t CUSTOM_PROPERTY_LIMIT = 8191;

// Writes the package file at `path` (UTF-8) from the cache rows of the list's items whose
// package_state is 2, reading the list and the two option boxes through app_frontend(). The
// export rules (may be null: none) change the title, price, quantity and SKU columns of each
// line, and log what they cut or could not apply. The file
// is written under a temporary name beside `path` and renamed to it when complete.
// Returns 1 when the whole file is written, closed and in place, with the number of item lines
// in `items_written` (may be null). On failure it shows the error box, calls end_process(-1)
// and returns -1; the temporary file is removed and a file that was at `path` stays as it was.
[[nodiscard]] int write_data_package(const char* path, int* items_written = nullptr,
                                     const export_rules* rules = nullptr);
