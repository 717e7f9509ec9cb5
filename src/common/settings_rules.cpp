/*
 * Turns the texts of the settings file into export rules and options through one table that pairs
 * an app_settings field with the parser for its value. A full read resets the result to defaults,
 * walks the table, then reads the title replacements, counting refusals and carrying on past them.
 * A check of a single value looks up its row in the same table and runs the same parser on a
 * throwaway result, so both paths judge a value alike. An empty message from a parser means
 * accepted.
 */
#include "common/settings_rules.h"

#include <iterator>

#include "common/settings_rule_keys.h"

namespace {

// A rule key of the settings file (its name in the settings' key table): reads its value into
// the rules and options, or says why it cannot.
struct settings_rule {
    // Serves both as the row's identity in lookups and as the way to fetch the text, with
    // s.*field.
    std::string app_settings::*field;
    std::string (*read)(const std::string& value, export_settings* out);
};

const settings_rule SETTINGS_RULES[] = {
    {&app_settings::price_factor,
     [](const std::string& v, export_settings* o) {
         return parse_price_factor(v, &o->rules.price_factor);
     }},
    {&app_settings::price_add,
     [](const std::string& v, export_settings* o) {
         return parse_price_add(v, &o->rules.price_add);
     }},
    {&app_settings::price_round,
     [](const std::string& v, export_settings* o) {
         return parse_price_round(v, &o->rules.rounding);
     }},
    {&app_settings::title_prefix,
     [](const std::string& v, export_settings* o) {
         return parse_rule_text(v, &o->rules.title_prefix);
     }},
    {&app_settings::title_suffix,
     [](const std::string& v, export_settings* o) {
         return parse_rule_text(v, &o->rules.title_suffix);
     }},
    {&app_settings::stock,
     [](const std::string& v, export_settings* o) { return parse_stock(v, &o->rules.stock); }},
    {&app_settings::full_size_pictures,
     [](const std::string& v, export_settings* o) {
         return parse_switch(v, &o->options.full_size_pictures);
     }},
};

// Compares only the counts: a key added to RULE_KEYS stops the build until a row is added here,
// but matching fields are not checked.
static_assert(std::size(SETTINGS_RULES) == std::size(RULE_KEYS),
              "every rule key of the settings file has its reader");

const settings_rule* settings_rule_of(std::string app_settings::*field) {
    for (const settings_rule& entry : SETTINGS_RULES)
        if (entry.field == field) return &entry;
    return nullptr;
}

const char* rule_key_name(std::string app_settings::*field) {
    for (const rule_key& key : RULE_KEYS)
        if (key.field == field) return key.name;
    // Empty rather than null, because the caller appends the result to a std::string.
    return "";
}

// Reads the title replacements; a refused one is left out.
int read_replacements(const app_settings& s, export_rules* rules,
                      std::vector<std::string>* problems) {
    int refused = 0;
    for (const std::string& text : s.title_replace) {
        title_replacement replacement;
        std::string message = parse_title_replacement(text, &replacement);
        // Only accepted replacements count towards the limit, and a text that failed to parse
        // keeps its own message.
        if (message.empty() && rules->title_replacements.size() >= TITLE_REPLACEMENTS_MAX)
            message = "标题替换最多 " + std::to_string(TITLE_REPLACEMENTS_MAX) + " 条";
        if (message.empty()) {
            rules->title_replacements.push_back(replacement);
            continue;
        }
        refused++;
        if (problems)
            problems->push_back("设置 title_replace 有一条无法使用（" + message + "），已略过");
    }
    return refused;
}

}  // namespace

int export_settings_from(const app_settings& s, export_settings* out,
                         std::vector<std::string>* problems) {
    *out = export_settings();
    // Any value other than PACKAGE_COLUMNS_67 selects PACKAGE_COLUMNS_60, without a problem line
    // or a refusal.
    out->options.columns =
        s.PACKAGE_COLUMNS == PACKAGE_COLUMNS_67 ? PACKAGE_COLUMNS_67 : PACKAGE_COLUMNS_60;
    int refused = 0;
    for (const settings_rule& entry : SETTINGS_RULES) {
        const std::string message = entry.read(s.*entry.field, out);
        if (message.empty()) continue;
        refused++;
        if (problems)
            problems->push_back(std::string("设置 ") + rule_key_name(entry.field) + " 无法使用（" +
                                message + "），按不变处理");
    }
    // Two refused rule keys and one refused replacement give 3.
    return refused + read_replacements(s, &out->rules, problems);
}

std::string check_rule_setting(std::string app_settings::*field, const std::string& value) {
    const settings_rule* entry = settings_rule_of(field);
    export_settings scratch;
    // The field should have a row: without one the answer is empty, the same as acceptance.
    return entry ? entry->read(value, &scratch) : std::string();
}
