// Checks a printf-style address template from the settings file against the arguments the
// program will pass, so that a settings file can never make printf read wrong arguments, and
// fills it within a bound.
#pragma once

#include <cstddef>
#include <string>

// Longest address a template may give once filled; a longer one is never requested.
inline constexpr size_t REQUEST_ADDRESS_MAX = 8192;
// Digits a conversion's width or precision may have: "%99d" at most, never "%999999999d".
inline constexpr int TEMPLATE_FIELD_DIGITS = 2;

// The conversions a template must hold, in order: 'd' an int, 'f' a double, 's' a text.
// Returns 1 when `format` holds exactly those conversions ("%%" allowed anywhere; flags, and a
// width and precision of at most TEMPLATE_FIELD_DIGITS digits, allowed; no '*', no '$', no
// length modifier, no other conversion).
[[nodiscard]] int template_matches(const char* format, const char* expected);

// Whether the value of harvest_rules_address names a file rather than an address: any text
// but one that begins with "http://", "https://" (in any case) or "//". A file that is not an
// absolute path lies in the program's folder.
bool names_local_file(const std::string& value);
// The path of such a file: absolute as written, or in `program_folder`.
std::string local_file_path(const std::string& value, const std::string& program_folder);
