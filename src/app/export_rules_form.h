// The fields of the "导出规则" dialog as texts, without widgets: filled from the settings,
// checked as the user types, and put back into the settings.
#pragma once

#include <string>

struct app_settings;

// UTF-8 texts as the fields show them.
struct export_rules_form {
    std::string price_factor;
    std::string price_add;
    std::string price_round;    // none, 0.1, 1 or .9
    std::string title_replace;  // one "OLD=NEW" a line; empty lines are skipped
    std::string title_prefix;
    std::string title_suffix;
    std::string stock;  // empty: unchanged
    bool full_size_pictures = true;
    bool columns_67 = false;  // the 67-column package head instead of ours of 60
};

export_rules_form export_rules_form_from(const app_settings& values);
// The first field that cannot be used, as the message that says why (UTF-8), or "".
std::string export_rules_form_check(const export_rules_form& form);
// Puts the form's texts into the rule keys of `values` (check it first).
void export_rules_form_apply(const export_rules_form& form, app_settings* values);
