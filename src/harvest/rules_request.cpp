#include "harvest/rules_request.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "harvest/harvest_rules.h"
#include "net/http.h"
#include "util/gbk_text.h"
#include "util/text.h"

namespace {

// The reply in GBK: room for twice its length, as the conversion never needs more.
std::string converted_reply(const http_result& reply) {
    size_t length = static_cast<size_t>(reply.body_length);
    std::string out(2 * length + 1, '\0');
    size_t produced = 0;
    int rc = text_convert_terminated("utf-8", "gbk", reply.body, length, out.data(), out.size(),
                                     &produced);
    (void)rc;
    out.resize(produced);
    return out;
}

}  // namespace

std::string harvest_rules_request_address() {
    const app_settings& s = settings();
    return service_request_address(s.harvest_rules_address, s.service_code, s.service_account);
}

int harvest_rules_fetch(http_result* (*fetch)(const char*, const char*),
                        std::string* error_message) {
    if (harvest_rules_current()) return 1;
    std::string address = harvest_rules_request_address();
    http_result_ptr reply(fetch(address.c_str(), nullptr));
    if (!reply || !reply->success) {
        *error_message = reply && reply->error_message ? reply->error_message : "";
        return -1;
    }
    std::string reason;
    if (!harvest_rules_readable(reply->body, static_cast<size_t>(reply->body_length), &reason)) {
        *error_message = GBK_TEXT("无法读取采集规则：") + reason;
        return -1;
    }
    harvest_rules rules;
    parse_harvest_rules(converted_reply(*reply).c_str(), &rules);
    harvest_rules_keep(rules);
    return 1;
}
