#include "harvest/harvest_rules.h"

#include <cstring>
#include <memory>

#include "util/text.h"

namespace {

// The rules received by this process; null until the first successful request.
std::unique_ptr<harvest_rules>& kept() {
    static std::unique_ptr<harvest_rules> rules;
    return rules;
}

bool has_control_byte(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return true;
    return false;
}

bool is_cookie_field(int field) {
    return field == RULE_COOKIE || field == RULE_COOKIE + 1;
}

}  // namespace

void parse_harvest_rules(const char* gbk_text, harvest_rules* out) {
    *out = harvest_rules{};
    std::string copy = gbk_text ? gbk_text : "";
    char* cursor = copy.data();
    for (int field = 1; field <= HARVEST_RULE_COUNT && cursor; field++) {
        const char* value = split_next(&cursor, "~");
        if (is_cookie_field(field) && has_control_byte(value)) continue;
        out->present[field] = true;
        out->text[field] = value;
    }
    if (out->present[RULE_FOLLOW_ASYNC]) out->follow_async = out->text[RULE_FOLLOW_ASYNC] == "1";
    if (out->present[RULE_LOGIN_TICKED]) out->login_ticked = out->text[RULE_LOGIN_TICKED] == "1";
}

const char* rule_text(const harvest_rules& rules, int field) {
    if (field < 1 || field > HARVEST_RULE_COUNT || !rules.present[field]) return nullptr;
    return rules.text[field].c_str();
}

site_rules site_rules_of(const harvest_rules& rules, bool is_mall) {
    int half = is_mall ? 1 : 0;
    return site_rules{
        rule_text(rules, RULE_COOKIE + half),
        rule_text(rules, RULE_PAGE_COUNT_PATTERN + half),
        rule_text(rules, RULE_LIST_START + half),
        rule_text(rules, RULE_LIST_END_PATTERN + half),
        rule_text(rules, RULE_ITEM_ID_PATTERN + half),
        rule_text(rules, RULE_LIST_ELEMENT_ID + half),
        rule_text(rules, RULE_NO_ITEMS_MARKER + half),
        rule_text(rules, RULE_ASYNC_PATTERN + half),
        rule_text(rules, RULE_ASYNC_ELEMENT_ID + half),
    };
}

bool login_option_available(const harvest_rules& rules) {
    const char* field = rule_text(rules, RULE_ASYNC_ELEMENT_ID);
    return field && strcmp(field, "null") != 0;
}

const harvest_rules* harvest_rules_current() {
    return kept().get();
}

void harvest_rules_keep(const harvest_rules& rules) {
    kept() = std::make_unique<harvest_rules>(rules);
}

void harvest_rules_forget() {
    kept().reset();
}
