#include "common/service_address.h"

#include <cstdio>

#include "common/settings.h"
#include "common/shared_state.h"
#include "net/http.h"

namespace {
// The code a log line shows in the place of service_code.
constexpr const char* CODE_SHOWN = "***";
}  // namespace

address_fill fill_service_address(const std::string& format_text, const std::string& code,
                                  std::string* address) {
    address->clear();
    const char* format = format_text.c_str();
    if (!template_matches(format, "fss")) return address_fill::bad_template;
    const std::string encoded = url_encoded(settings().service_account);
    const char* account = encoded.c_str();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length = snprintf(nullptr, 0, format, APP_VERSION, code.c_str(), account);
    if (length < 0) return address_fill::bad_template;
    if (static_cast<size_t>(length) > REQUEST_ADDRESS_MAX) return address_fill::too_long;
    address->assign(static_cast<size_t>(length), '\0');
    snprintf(address->data(), address->size() + 1, format, APP_VERSION, code.c_str(), account);
#pragma GCC diagnostic pop
    return address_fill::ok;
}

std::string service_request_address(const std::string& format) {
    std::string address;
    (void)fill_service_address(format, settings().service_code, &address);
    return address;
}

std::string service_address_shown(const std::string& format) {
    std::string address;
    (void)fill_service_address(format, settings().service_code.empty() ? "" : CODE_SHOWN, &address);
    return address;
}
