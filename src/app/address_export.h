// The exported address list: item page addresses separated by CR LF.
#pragma once

#include <string>
#include <vector>

// Writes the item page address of every id in order, CR LF between two addresses and nothing
// after the last, replacing the file. An id with no page (a package item's made-up id) is passed
// over and counted in `without_page` (may be null). 1 written, -1 when the file cannot be opened
// for writing (nothing changes), 0 when writing failed part way.
[[nodiscard]] int write_address_file(const char* path, const std::vector<std::string>& ids,
                                     int* without_page = nullptr);
