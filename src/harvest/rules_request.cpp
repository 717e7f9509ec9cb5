#include "harvest/rules_request.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/service_address.h"
#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "net/http.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/gbk_text.h"
#include "util/outside_file.h"
#include "util/text.h"

namespace {

// The rules that are patterns, with the names a message gives them.
struct pattern_rule {
    int field;
    const char* name;
};
constexpr pattern_rule PATTERN_RULES[] = {
    {RULE_PAGE_COUNT_PATTERN, "page_count_pattern"},
    {RULE_PAGE_COUNT_PATTERN + 1, "page_count_pattern"},
    {RULE_LIST_END_PATTERN, "list_end_pattern"},
    {RULE_LIST_END_PATTERN + 1, "list_end_pattern"},
    {RULE_ITEM_ID_PATTERN, "item_id_pattern"},
    {RULE_ITEM_ID_PATTERN + 1, "item_id_pattern"},
    {RULE_ASYNC_PATTERN, "async_pattern"},
    {RULE_ASYNC_PATTERN + 1, "async_pattern"},
    {RULE_CATEGORY_PATTERN, "category_pattern"},
};

// The reply in GBK: room for twice its length, as the conversion never needs more.
std::string converted_reply(const std::string& reply) {
    std::string out(2 * reply.size() + 1, '\0');
    size_t produced = 0;
    int rc = text_convert_terminated("utf-8", "gbk", reply.data(), reply.size(), out.data(),
                                     out.size(), &produced);
    (void)rc;
    out.resize(produced);
    return out;
}

// The rules as received: from the vendor's service, or from the file the setting names. 1 with
// the bytes in *reply; -1 with the message (GBK) in *error_message.
int rules_reply(http_result* (*fetch)(const char*, const char*), std::string* reply,
                std::string* error_message) {
    const std::string& setting = settings().harvest_rules_address;
    if (names_local_file(setting)) {
        const std::string path = local_file_path(setting, app_dir());
        std::string error;
        int read = read_outside_file(path, size_t(HTTP_MAX_BODY), reply, &error);
        if (read == 1) return 1;
        if (read == 0) error = path + ": no such file";
        *error_message = GBK_TEXT("无法读取采集规则：") + gbk_from_utf8(error.c_str());
        return -1;
    }
    std::string address = harvest_rules_request_address();
    http_result_ptr result(fetch(address.c_str(), nullptr));
    if (!result || !result->success) {
        *error_message = result && result->error_message ? result->error_message : "";
        return -1;
    }
    reply->assign(result->body, static_cast<size_t>(result->body_length));
    return 1;
}

// A pattern that does not compile would find nothing on every page, which the harvest would
// report as a category without items: it is named instead. 1, or 0 with the reason (GBK).
int patterns_compile(const harvest_rules& rules, std::string* reason) {
    for (const pattern_rule& rule : PATTERN_RULES) {
        const char* pattern = rule_text(rules, rule.field);
        std::string message;
        if (!pattern || pattern_compiles(pattern, &message)) continue;
        *reason = gbk_printf("第 %d 项 (%s) 不是可用的正则表达式：%s", rule.field, rule.name,
                             message.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

std::string harvest_rules_request_address() {
    return service_request_address(settings().harvest_rules_address);
}

int harvest_rules_fetch(http_result* (*fetch)(const char*, const char*),
                        std::string* error_message) {
    if (harvest_rules_current()) return 1;
    std::string reply;
    if (rules_reply(fetch, &reply, error_message) != 1) return -1;
    std::string reason;
    harvest_rules rules;
    if (harvest_rules_readable(reply.data(), reply.size(), &reason)) {
        parse_harvest_rules(converted_reply(reply).c_str(), &rules);
        if (patterns_compile(rules, &reason)) {
            harvest_rules_keep(rules);
            return 1;
        }
    }
    *error_message = GBK_TEXT("无法读取采集规则：") + reason;
    return -1;
}
