/*
 * Expands a template by walking it once, copying plain text and formatting each conversion on its
 * own after its kind matches both `kinds` and the value supplied. A mismatch in kind, order or
 * number gives an empty text, never a partly filled one. With kinds "fs" and the values 2.5 and
 * "ab", "v=%0.1f&c=%s" becomes "v=2.5&c=ab".
 */
#include "app/url_template.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The kind of a conversion character, 0 for one the templates may not use.
char kind_of(char conversion) {
    // strchr also finds the terminating zero, so without this test a template ending in "%" would
    // count as an integer conversion.
    if (conversion == '\0') return 0;
    if (strchr("di", conversion)) return 'd';
    if (strchr("fFgGeE", conversion)) return 'f';
    if (conversion == 's') return 's';
    return 0;
}

// Formats one value with the flags, width and precision written in the template (`spec` is
// the text between "%" and the conversion, length modifiers removed).
std::string format_one(const std::string& spec, char conversion, const template_value& value) {
    std::vector<char> out(64);
    for (;;) {
        int n = 0;
        if (value.kind == 'd') {
            // The value is a long long, so "ll" is always put in: "05" with 'd' gives "%05lld".
            std::string format = "%" + spec + "ll" + conversion;
            n = snprintf(out.data(), out.size(), format.c_str(), value.integer);
        } else if (value.kind == 'f') {
            std::string format = "%" + spec + conversion;
            n = snprintf(out.data(), out.size(), format.c_str(), value.number_value);
        } else {
            std::string format = "%" + spec + "s";
            n = snprintf(out.data(), out.size(), format.c_str(),
                         value.text_value ? value.text_value : "");
        }
        if (n < 0) return std::string();
        if (static_cast<size_t>(n) < out.size()) return std::string(out.data(), n);
        // snprintf returned the full length needed, so the second pass fits, with one byte for the
        // terminator.
        out.resize(static_cast<size_t>(n) + 1);
    }
}

}  // namespace

std::string fill_url_template(const char* tmpl, const char* kinds,
                              std::initializer_list<template_value> values) {
    if (!tmpl || !kinds || strlen(kinds) != values.size()) return std::string();
    std::string out;
    const template_value* value = values.begin();
    size_t used = 0;
    for (const char* p = tmpl; *p; p++) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p++;
            continue;
        }
        // "*" is not in this set, so a width cannot consume an argument; it is refused below as an
        // unknown conversion.
        size_t span = strspn(p + 1, "-+ #0123456789.");
        std::string spec(p + 1, span);
        const char* conversion = p + 1 + span;
        while (*conversion == 'l' || *conversion == 'h') conversion++;
        // The count is tested first, which keeps both lookups by `used` within bounds.
        if (used >= values.size() || kind_of(*conversion) != kinds[used] ||
            value[used].kind != kinds[used])
            return std::string();
        out += format_one(spec, *conversion, value[used]);
        used++;
        p = conversion;
    }
    // Unused values mean the template has too few conversions.
    return used == values.size() ? out : std::string();
}
