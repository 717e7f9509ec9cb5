/*
 * Converts the format to GBK, then formats twice: once to measure, once to fill a string of that
 * size.
 */
#include "util/gbk_printf.h"

#include <cstdarg>
#include <cstdio>

#include "util/gbk.h"

std::string gbk_printf(const char* utf8_format, ...) {
    const std::string format = gbk_from_utf8(utf8_format);
    va_list args;
    va_start(args, utf8_format);
    // The measuring pass uses up its argument list, so it gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) vsnprintf(out.data(), out.size() + 1, format.c_str(), args);
    va_end(args);
    return out;
}
