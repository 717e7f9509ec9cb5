// Checks a printf-style address template from the settings file against the arguments the
// program will pass, so that a settings file can never make printf read wrong arguments.
#pragma once

#include <string>

// The conversions a template must hold, in order: 'd' an int, 'f' a double, 's' a text.
// Returns 1 when `format` holds exactly those conversions ("%%" allowed anywhere; flags, width
// and precision allowed; no '*', no '$', no length modifier, no other conversion).
[[nodiscard]] int template_matches(const char* format, const char* expected);

// The address of a request to the vendor service from a template of the settings that takes the
// program version, the service code and the URL-encoded account ("fss"); empty when the template
// does not hold exactly those.
std::string service_request_address(const std::string& format, const std::string& service_code,
                                    const std::string& service_account);
