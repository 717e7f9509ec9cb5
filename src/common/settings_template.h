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

// What filling a template of the vendor service gave.
enum class address_fill {
    ok,
    bad_template,  // it does not hold exactly the conversions the program passes
    too_long,      // the address would be longer than REQUEST_ADDRESS_MAX
};

// Fills a template of the settings that takes the program version, the service code and the
// URL-encoded account ("fss") into *address (empty unless ok). `code` is the access code to
// put in: service_code for a request, a stand-in for a log line.
[[nodiscard]] address_fill fill_service_address(const std::string& format, const std::string& code,
                                                std::string* address);
// The address of a request from such a template, with service_code; empty unless it is ok.
std::string service_request_address(const std::string& format);
// The same address as a log line may show it: the access code replaced by "***" (empty when
// it is empty). Empty unless the template fills.
std::string service_address_shown(const std::string& format);

// Whether the value of harvest_rules_address names a file rather than an address: any text
// but one that begins with "http://", "https://" (in any case) or "//". A file that is not an
// absolute path lies in the program's folder.
bool names_local_file(const std::string& value);
// The path of such a file: absolute as written, or in `program_folder`.
std::string local_file_path(const std::string& value, const std::string& program_folder);
