// Formatted GBK texts (log lines and boxes) from UTF-8 formats in the source.
#pragma once

#include <string>

// printf over a UTF-8 format converted to GBK; the arguments are GBK texts or numbers.
// GBK trail bytes never equal '%', so the converted format keeps its conversions.
std::string gbk_printf(const char* utf8_format, ...) __attribute__((format(printf, 1, 2)));
