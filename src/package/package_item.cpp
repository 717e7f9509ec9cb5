/*
 * Looks up an item's field by column index or key, returning views into `fields` that hold only
 * while those strings stay unchanged.
 */
#include "package/package_item.h"

#include <cstring>

std::string_view package_item::get(int index) const {
    if (!head || index < 0 || index >= PACKAGE_KNOWN_COLUMNS) return {};
    const int at = head->known_at[index];
    return at >= 0 && static_cast<size_t>(at) < fields.size() ? std::string_view(fields[at])
                                                              : std::string_view();
}

std::string_view package_item::get(const char* key) const {
    const int known = package_column_by_key(key, strlen(key));
    if (known >= 0) return get(known);
    if (!head) return {};
    // Keys and fields can differ in number, so both bound the scan; the first of duplicate keys
    // wins.
    for (size_t i = 0; i < head->keys.size() && i < fields.size(); i++)
        if (head->keys[i] == key) return fields[i];
    return {};
}
