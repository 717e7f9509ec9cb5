/*
 * Decides which columns of a package item the export rewrites, matching by key rather than
 * position, and appends values with quoting that keeps each inside its field.
 */
#include "package/package_line_source.h"

#include <cstring>

namespace {

const char* const CHANGED_BY_EXPORT[] = {"title",     "price",         "num",     "skuProps",
                                         "cateProps", "wireless_desc", "picture", "description"};

bool needs_quotes(const std::string& value) {
    return value.find_first_of("\t\r\n\"") != std::string::npos;
}

}  // namespace

// `index` is not range-checked: it must be from 0 to PACKAGE_KNOWN_COLUMNS - 1.
bool column_changed_by_export(int index) {
    for (const char* key : CHANGED_BY_EXPORT)
        if (strcmp(package_columns[index].key, key) == 0) return true;
    return false;
}

void append_package_value(std::string& line, const package_column& column,
                          const std::string& value) {
    // Other forms are quoted even when empty; a bare a"b becomes "a""b".
    const bool bare = column.form == column_form::raw || column.form == column_form::constant ||
                      column.form == column_form::nothing;
    if (bare && !needs_quotes(value)) {
        line += value;
        return;
    }
    line += '"';
    for (char c : value) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}
