// The data package file: a UCS-2LE text with a byte-order mark, a fixed three-line head and one
// TAB-separated line per item. The writer takes values and returns a result: it holds no port
// and reads nothing but what it is given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/export_options.h"
#include "model/stored_item.h"

struct export_rules;
struct package_source;
struct ptr_array;

// GBK bytes of one item line, its LF included; a longer line is refused with a log line.
inline constexpr size_t PACKAGE_LINE_LIMIT = 524287;
// GBK bytes of the custom property text of one item; a longer text refuses the item.
inline constexpr size_t CUSTOM_PROPERTY_LIMIT = 8191;

// One line to write: the item's stored columns (its rewritten texts set) and, for an item of a
// data package, its package source (null for an item of the vendor).
struct package_line_item {
    const stored_item* row = nullptr;
    const package_source* source = nullptr;
};

// What a package is written with.
struct package_write_request {
    std::string path;  // the package file (UTF-8)
    export_options options;
    const export_rules* rules = nullptr;  // null: the columns as stored
    // The property ids a line may carry (the startup exchange's list; "all" for every one);
    // null: none.
    const ptr_array* property_filter = nullptr;
};

struct package_write_result {
    int result = -1;  // 1: the whole file is written, closed and in place; -1: it is not
    int lines = 0;    // item lines written
    // The lines to log (GBK), in order: the head's widening, what the rules cut or could not
    // apply, each item refused and why.
    std::vector<std::string> log;
    std::string failure;  // GBK, the error box's text when result is -1
};

// Writes the package from `items`, in their order, each once. The rules change the title,
// price, quantity and SKU columns of each line; the options say whether properties and the
// mobile description are written and which head (widened where package items need it). The
// file is written under a temporary name beside the path and renamed to it when complete; on
// failure the temporary file is removed and a file that was at the path stays as it was.
package_write_result write_data_package(const package_write_request& request,
                                        const std::vector<package_line_item>& items);
