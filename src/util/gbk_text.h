// Fixed texts of the source (UTF-8) in the program's own encoding, converted once each.
#pragma once

#include <string>

#include "util/gbk.h"

// GBK form of a UTF-8 literal as a const char*, converted the first time this spot runs.
#define GBK_TEXT(literal)                                            \
    ([]() -> const char* {                                           \
        static const std::string converted = gbk_from_utf8(literal); \
        return converted.c_str();                                    \
    }())
