/*
 * Converts the export's fixed UTF-8 texts to GBK and formats with them.
 */
#include "export/export_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "util/text.h"

std::string gbk_of(const char* utf8) {
    size_t length = strlen(utf8);
    std::string out(length + 4, '\0');
    size_t produced = 0;
    // A conversion that fails midway still yields the part produced so far.
    if (text_convert("utf-8", "gbk", utf8, length, out.data(), out.size(), &produced) < 0 &&
        produced == 0)
        return std::string();
    out.resize(produced);
    return out;
}

std::string gbk_printf(const char* utf8_format, ...) {
    std::string format = gbk_of(utf8_format);
    va_list args;
    va_start(args, utf8_format);
    va_list copy;
    // Measuring uses up an argument list, so it gets a copy and the real formatting keeps the
    // original.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) vsnprintf(out.data(), out.size() + 1, format.c_str(), args);
    va_end(args);
    return out;
}
