#include "model/list_filter.h"

#include <cstdio>

#include "model/export_rules.h"
#include "model/price_rule.h"
#include "util/gbk.h"

std::string export_price_text(const export_rules& rules, const char* price) {
    std::string written;
    if (!price_rule_active(rules) || !apply_price_rule(rules, price, &written)) return {};
    return written;
}

title_filter title_filter_from(const std::string& utf8) {
    title_filter filter;
    filter.text = gbk_from_utf8(utf8.c_str());
    filter.unmatchable = !first_char_without_gbk(utf8.c_str()).empty();
    return filter;
}

bool filter_active(const title_filter& filter) {
    return filter.unmatchable || !filter.text.empty();
}

namespace {

char latin_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `needle` stands in `text` at the character boundary `at`.
bool matches_at(const std::string& text, size_t at, const std::string& needle) {
    size_t t = at, n = 0;
    while (n < needle.size()) {
        if (t >= text.size()) return false;
        const size_t text_char = gbk_char_length(text.data(), t, text.size());
        const size_t needle_char = gbk_char_length(needle.data(), n, needle.size());
        if (text_char != needle_char) return false;
        if (needle_char == 1) {
            if (latin_lower(text[t]) != latin_lower(needle[n])) return false;
        } else if (text.compare(t, 2, needle, n, 2) != 0) {
            return false;
        }
        t += text_char;
        n += needle_char;
    }
    return true;
}

}  // namespace

bool title_matches(const std::string& title, const title_filter& filter) {
    if (filter.unmatchable) return false;
    if (filter.text.empty()) return true;
    for (size_t at = 0; at < title.size(); at += gbk_char_length(title.data(), at, title.size()))
        if (matches_at(title, at, filter.text)) return true;
    return false;
}

std::vector<int> acting_rows(const std::vector<bool>& selected, const std::vector<bool>& shown) {
    std::vector<int> rows;
    for (size_t r = 0; r < selected.size() && r < shown.size(); r++)
        if (selected[r] && shown[r]) rows.push_back(static_cast<int>(r));
    return rows;
}

std::vector<int> shown_rows(const std::vector<bool>& shown) {
    std::vector<int> rows;
    for (size_t r = 0; r < shown.size(); r++)
        if (shown[r]) rows.push_back(static_cast<int>(r));
    return rows;
}

std::vector<bool> inverted_selection(const std::vector<bool>& selected,
                                     const std::vector<bool>& shown) {
    std::vector<bool> after(selected.size(), false);
    for (size_t r = 0; r < selected.size() && r < shown.size(); r++)
        after[r] = shown[r] && !selected[r];
    return after;
}

std::string shown_count_text(int shown, int rows, bool filtering) {
    char text[64];
    if (filtering)
        snprintf(text, sizeof text, "显示 %d / %d 个宝贝", shown, rows);
    else
        row_count_text(rows, text, sizeof text);
    return text;
}

void row_count_text(int rows, char* out, size_t size) {
    snprintf(out, size, "%d 个宝贝", rows);
}
