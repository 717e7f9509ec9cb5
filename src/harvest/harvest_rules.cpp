/*
 * Checks a rules reply, splits it into numbered fields and holds one parsed set for the process.
 * The check reads the raw UTF-8 bytes while the split takes GBK text, so the check belongs before
 * the conversion. Lookups hand out pointers into the strings of a rule set, not copies. Such
 * pointers into the kept set end when another set is kept or the set is dropped.
 */
#include "harvest/harvest_rules.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "util/gbk_text.h"
#include "util/text.h"

namespace {

// The rules received by this process; null until the first successful request.
std::unique_ptr<harvest_rules>& kept() {
    static std::unique_ptr<harvest_rules> rules;
    return rules;
}

bool has_control_byte(const char* text) {
    // Unsigned, because GBK bytes from 0x80 up could be negative as plain char and pass for
    // control bytes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return true;
    return false;
}

bool is_cookie_field(int field) {
    return field == RULE_COOKIE || field == RULE_COOKIE + 1;
}

constexpr int REASON_SIZE = 128;

// The length of the UTF-8 character at `at`, or 0 when the bytes there are none (overlong forms,
// surrogates and code points above U+10FFFF included, and a character cut by the end).
size_t utf8_char_length(const unsigned char* text, size_t length, size_t at) {
    const unsigned char lead = text[at];
    if (lead < 0x80) return 1;
    size_t size = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        // E0 80 to E0 9F would encode values below U+0800, which fit in two bytes; ED A0 would
        // begin the surrogates at U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (length - at < size) return 0;
    if (text[at + 1] < low || text[at + 1] > high) return 0;
    for (size_t k = 2; k < size; k++)
        if (text[at + k] < 0x80 || text[at + k] > 0xBF) return 0;
    return size;
}

}  // namespace

void parse_harvest_rules(const char* gbk_text, harvest_rules* out) {
    *out = harvest_rules{};
    std::string copy = gbk_text ? gbk_text : "";
    char* cursor = copy.data();
    for (int field = 1; field <= HARVEST_RULE_COUNT && cursor; field++) {
        const char* value = split_next(&cursor, "~");
        // Skipping here still uses up the field number, so a rejected cookie does not shift the
        // later rules.
        if (is_cookie_field(field) && has_control_byte(value)) continue;
        out->present[field] = true;
        out->text[field] = value;
    }
    // An absent flag keeps its default, but a present empty one turns following off.
    if (out->present[RULE_FOLLOW_ASYNC]) out->follow_async = out->text[RULE_FOLLOW_ASYNC] == "1";
    if (out->present[RULE_LOGIN_TICKED]) out->login_ticked = out->text[RULE_LOGIN_TICKED] == "1";
}

int harvest_rules_readable(const char* reply, size_t length, std::string* reason) {
    char text[REASON_SIZE];
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply);
    bool separated = false;
    for (size_t i = 0; i < length;) {
        // Tested first because the length function accepts a zero byte as a one-byte character,
        // while the split would end there.
        if (bytes[i] == 0) {
            snprintf(text, sizeof text, GBK_TEXT("第 %zu 字节是空字节"), i + 1);
            *reason = text;
            return 0;
        }
        const size_t size = utf8_char_length(bytes, length, i);
        if (size == 0) {
            snprintf(text, sizeof text, GBK_TEXT("第 %zu 字节起不是完整的 UTF-8 字符"), i + 1);
            *reason = text;
            return 0;
        }
        separated = separated || bytes[i] == '~';
        i += size;
    }
    // Must precede the separator test, which an empty reply would also fail, giving the wrong
    // reason.
    if (length == 0) {
        *reason = GBK_TEXT("回复是空的");
        return 0;
    }
    if (!separated) {
        snprintf(text, sizeof text, GBK_TEXT("回复只有 1 个字段，应有 %d 个"), HARVEST_RULE_COUNT);
        *reason = text;
        return 0;
    }
    return 1;
}

const char* rule_text(const harvest_rules& rules, int field) {
    if (field < 1 || field > HARVEST_RULE_COUNT || !rules.present[field]) return nullptr;
    return rules.text[field].c_str();
}

site_rules site_rules_of(const harvest_rules& rules, bool is_mall) {
    // Added to a pair's first number: the item id pattern is field 9 for the marketplace, 9 + 1 =
    // 10 for the mall.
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
    // A present but empty field also counts as available.
    return field && strcmp(field, "null") != 0;
}

const harvest_rules* harvest_rules_current() {
    return kept().get();
}

void harvest_rules_keep(const harvest_rules& rules) {
    // The copy is complete before the old set is freed, so passing the kept set itself works.
    kept() = std::make_unique<harvest_rules>(rules);
}

void harvest_rules_forget() {
    kept().reset();
}
