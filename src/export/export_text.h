// Fixed texts of the export in GBK (source files are UTF-8). Temporary until the shared helper.
#pragma once

#include <string>

// The GBK form of a UTF-8 text.
std::string gbk_of(const char* utf8);
// printf over a UTF-8 format converted to GBK; the arguments are GBK texts or numbers.
std::string gbk_printf(const char* utf8_format, ...) __attribute__((format(printf, 1, 2)));
