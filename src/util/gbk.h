// The one conversion of the program's fixed UTF-8 texts (source literals, paths in log lines)
// into GBK, the program's own encoding, and back for display and output.
#pragma once

#include <string>

// GBK form of a UTF-8 text; characters without a GBK form are dropped. Null gives "".
std::string gbk_from_utf8(const char* utf8);
// UTF-8 form of a GBK text. Null gives "".
std::string utf8_from_gbk(const char* gbk);

// The longest prefix of `gbk` that fits `max_bytes` without splitting a double-byte character.
size_t gbk_prefix_length(const char* gbk, size_t max_bytes);
