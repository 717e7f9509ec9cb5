// The export rule keys of the settings file, shared by its reader and its writer.
#pragma once

#include <string>

#include "common/app_settings.h"

struct rule_key {
    const char* name;
    std::string app_settings::*field;
    bool quoted;  // a text that may begin or end with spaces: written in double quotes
};

inline const rule_key RULE_KEYS[] = {
    {"price_factor", &app_settings::price_factor, false},
    {"price_add", &app_settings::price_add, false},
    {"price_round", &app_settings::price_round, false},
    {"title_prefix", &app_settings::title_prefix, true},
    {"title_suffix", &app_settings::title_suffix, true},
    {"stock", &app_settings::stock, false},
    {"full_size_pictures", &app_settings::full_size_pictures, false},
};
// The generation of the package head: a number, 60 or 67.
inline constexpr const char* PACKAGE_COLUMNS_KEY = "PACKAGE_COLUMNS";
// One line per replacement, quoted, in order.
inline constexpr const char* TITLE_REPLACE_KEY = "title_replace";

// A value written in double quotes without them; any other value as it is.
inline std::string unquoted(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The key of a "key = value" line, as the reader takes it; "" for comments, blank and broken
// lines.
std::string settings_line_key(const std::string& line);
