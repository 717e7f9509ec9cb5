// The addresses of the requests to the vendor service that the settings' templates give, filled
// with the access code and the account in force.
#pragma once

#include <string>

#include "common/settings_template.h"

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
