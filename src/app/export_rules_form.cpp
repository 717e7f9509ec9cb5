/*
 * Carries the export rules between the settings and a form of plain texts. One function fills the
 * form, one checks it and one writes it back; none of them keeps state, so the check can run on
 * each change. The check uses the rule parsers just for their messages, while writing back stores
 * the texts without parsing them, so the caller has to check first.
 */
#include "app/export_rules_form.h"

#include <vector>

#include "common/settings.h"
#include "model/export_rules.h"

namespace {

// The lines of the replacement field that hold anything, without a CR at their end.
std::vector<std::string> replacement_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // With "a\n\nb" (size 4) the passes start at 0, 2 and 3, giving "a", an empty line that is
    // dropped, and "b"; the next start is 5 and ends the loop. A start equal to the size yields
    // one more empty line, dropped too.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string check_replacements(const std::string& text) {
    const std::vector<std::string> lines = replacement_lines(text);
    if (lines.size() > TITLE_REPLACEMENTS_MAX)
        return "标题替换最多 " + std::to_string(TITLE_REPLACEMENTS_MAX) + " 条";
    for (size_t i = 0; i < lines.size(); i++) {
        title_replacement replacement;
        const std::string message = parse_title_replacement(lines[i], &replacement);
        // The number counts the kept lines, not the rows of the field: after "a=b" and a blank
        // row, a bad third row is reported as 2.
        if (!message.empty()) return "标题替换第 " + std::to_string(i + 1) + " 条：" + message;
    }
    return std::string();
}

}  // namespace

export_rules_form export_rules_form_from(const app_settings& values) {
    export_rules_form form;
    form.price_factor = values.price_factor;
    form.price_add = values.price_add;
    form.price_round = values.price_round;
    for (const std::string& r : values.title_replace) form.title_replace += r + "\n";
    form.title_prefix = values.title_prefix;
    form.title_suffix = values.title_suffix;
    form.stock = values.stock;
    // Whatever differs from "0" counts as on, an empty value included.
    form.full_size_pictures = values.full_size_pictures != "0";
    form.columns_67 = values.PACKAGE_COLUMNS == PACKAGE_COLUMNS_67;
    return form;
}

std::string export_rules_form_check(const export_rules_form& form) {
    // Receives the parsed values and is thrown away. Each later parser runs only while message is
    // still empty, so the first bad field in this order is the one reported.
    export_rules scratch;
    std::string message = parse_price_factor(form.price_factor, &scratch.price_factor);
    if (message.empty()) message = parse_price_add(form.price_add, &scratch.price_add);
    if (message.empty()) message = parse_price_round(form.price_round, &scratch.rounding);
    if (message.empty()) message = check_replacements(form.title_replace);
    if (message.empty())
        if (std::string m = parse_rule_text(form.title_prefix, &scratch.title_prefix); !m.empty())
            message = "标题前缀：" + m;
    if (message.empty())
        if (std::string m = parse_rule_text(form.title_suffix, &scratch.title_suffix); !m.empty())
            message = "标题后缀：" + m;
    if (message.empty()) message = parse_stock(form.stock, &scratch.stock);
    return message;
}

void export_rules_form_apply(const export_rules_form& form, app_settings* values) {
    values->price_factor = form.price_factor;
    values->price_add = form.price_add;
    values->price_round = form.price_round;
    // Blank lines and CRs are dropped here, so reading the settings back into a form can give a
    // text different from the one typed.
    values->title_replace = replacement_lines(form.title_replace);
    values->title_prefix = form.title_prefix;
    values->title_suffix = form.title_suffix;
    values->stock = form.stock;
    values->full_size_pictures = form.full_size_pictures ? "1" : "0";
    values->PACKAGE_COLUMNS = form.columns_67 ? PACKAGE_COLUMNS_67 : PACKAGE_COLUMNS_60;
}
