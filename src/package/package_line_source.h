// The item line of an item that came from a package: the columns the export changes (by a rule,
// an option or a picture path) come from its cache row like any item's; every other column is
// written as the package had it, so that nothing of the supplier's item is lost.
#pragma once

#include <string>

#include "package/package_columns.h"

struct package_source;

// Whether the export writes known column `index` from the cache row even for a package item:
// title, price, num, skuProps (the rules), cateProps and wireless_desc (the options), picture
// and description (the new picture paths).
bool column_changed_by_export(int index);

// Appends the package's `value` (GBK, quotes undone) in the form of `column`: quoted with inner
// quotes doubled where the column is quoted, or where the value holds a TAB, a line break or a
// quote; as it is otherwise.
void append_package_value(std::string& line, const package_column& column,
                          const std::string& value);
