// The exported address list: item page addresses separated by CR LF.
#pragma once

#include <string>
#include <vector>

// Writes the item page address of every id in order, CR LF between two addresses and nothing
// after the last, replacing the file. 1 written, -1 when the file cannot be opened for writing
// (nothing changes), 0 when writing failed part way.
[[nodiscard]] int write_address_file(const char* path, const std::vector<std::string>& ids);
