/*
 * Rewrites titles by stepping through GBK one whole character at a time, so that matches and cuts
 * fall on character boundaries. The title rule first strips an existing prefix and suffix, then
 * runs the replacements on what is left, and finally joins the parts within the byte limit.
 */
#include "model/title_rule.h"

#include <cstring>

#include "model/export_rules.h"
#include "util/gbk.h"

namespace {

// Left to right over whole characters: `from` becomes `to`; with `keep_to`, an occurrence of
// `to` met first is kept as it stands.
std::string replace_gbk_keeping(const std::string& gbk, const std::string& from,
                                const std::string& to, bool keep_to) {
    if (from.empty()) return gbk;
    std::string out;
    out.reserve(gbk.size());
    size_t at = 0;
    while (at < gbk.size()) {
        // Tested before `from`, because `to` contains it: with "A" to "AB", the text "AB A"
        // becomes "AB AB" and not "ABB AB".
        if (keep_to && gbk.compare(at, to.size(), to) == 0) {
            out += to;
            at += to.size();
            continue;
        }
        if (gbk.compare(at, from.size(), from) == 0) {
            out += to;
            at += from.size();
            continue;
        }
        const size_t n = gbk_char_length(gbk.data(), at, gbk.size());
        out.append(gbk, at, n);
        at += n;
    }
    return out;
}

// Whether `gbk` ends with `suffix` starting on a character boundary.
bool ends_with_gbk(const std::string& gbk, const std::string& suffix) {
    if (suffix.empty() || suffix.size() > gbk.size()) return false;
    const size_t start = gbk.size() - suffix.size();
    // Boundaries can only be found from the front, since a byte alone doesn't tell whether it is
    // the second half of a character.
    size_t at = 0;
    while (at < start) at += gbk_char_length(gbk.data(), at, gbk.size());
    return at == start && gbk.compare(start, suffix.size(), suffix) == 0;
}

}  // namespace

std::string replace_gbk(const std::string& gbk, const std::string& from, const std::string& to) {
    return replace_gbk_keeping(gbk, from, to, false);
}

std::string replace_gbk_not_again(const std::string& gbk, const std::string& from,
                                  const std::string& to) {
    // Requiring a non-empty `from` inside `to` also means a kept `to` is never empty, so the loop
    // moves on.
    return replace_gbk_keeping(gbk, from, to, !from.empty() && to.find(from) != std::string::npos);
}

std::string apply_title_rule(const export_rules& rules, const char* title, bool* cut) {
    if (cut) *cut = false;
    const std::string original = title ? title : "";
    if (!title_rule_active(rules)) return original;
    const std::string& prefix = rules.title_prefix;
    const std::string& suffix = rules.title_suffix;
    std::string body = original;
    if (!prefix.empty() && body.compare(0, prefix.size(), prefix) == 0)
        body.erase(0, prefix.size());
    if (ends_with_gbk(body, suffix)) body.erase(body.size() - suffix.size());
    body = gbk_prefix(body, TITLE_WORK_LIMIT_BYTES);
    // Each replacement sees the result of the one before, cut again so that growth can't build up.
    for (const title_replacement& r : rules.title_replacements)
        body = gbk_prefix(replace_gbk_not_again(body, r.from, r.to), TITLE_WORK_LIMIT_BYTES);
    if (prefix.size() + body.size() + suffix.size() <= TITLE_LIMIT_BYTES)
        return prefix + body + suffix;
    if (cut) *cut = true;
    // This case must come before the subtraction below, which is unsigned and would wrap around.
    // With a prefix of 10 bytes and a suffix of 6, the body gets 44.
    if (prefix.size() + suffix.size() > TITLE_LIMIT_BYTES)
        return gbk_prefix(prefix + body + suffix, TITLE_LIMIT_BYTES);
    return prefix + gbk_prefix(body, TITLE_LIMIT_BYTES - prefix.size() - suffix.size()) + suffix;
}
