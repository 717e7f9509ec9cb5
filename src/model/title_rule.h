// The title rules: replacements, prefix and suffix, and the marketplace's length limit, on GBK
// text without ever splitting a double-byte character.
#pragma once

#include <cstddef>
#include <string>

struct export_rules;

// GBK bytes a title may have on the marketplace (30 Chinese characters).
inline constexpr size_t TITLE_LIMIT_BYTES = 60;
// Bytes a title keeps while the replacements run: far above the limit it is cut to in the end,
// and a bound on the work that a long title and a growing replacement could make.
inline constexpr size_t TITLE_WORK_LIMIT_BYTES = 1024;

// Every occurrence of `from` in `gbk` that begins on a character boundary, left to right and
// not overlapping, replaced by `to`; a match against the second byte of a double-byte
// character is no match. `from` must not be empty.
std::string replace_gbk(const std::string& gbk, const std::string& from, const std::string& to);

// replace_gbk, except that where `to` holds `from`, an occurrence of `to` already in the text is
// left as it is: a text replaced before comes out the same, not replaced again inside.
std::string replace_gbk_not_again(const std::string& gbk, const std::string& from,
                                  const std::string& to);

// The title after the rules: the replacements in order, then prefix and suffix, then cut to
// TITLE_LIMIT_BYTES on a character boundary. What the rules add is never added twice, so that
// a title exported before (an item of one's own package) comes out as it went in: a prefix the
// title already begins with and a suffix it already ends with are taken off first and put back
// once, the replacements work on the title's own text between them, and a replacement whose
// result is already there is not applied again (replace_gbk_not_again). The cut takes the end of
// the title's own text so that prefix and suffix stay; only when they alone exceed the limit is the
// end of the whole cut. `cut` (may be null) tells whether anything was cut. With no title rule the
// title is returned unchanged.
std::string apply_title_rule(const export_rules& rules, const char* title, bool* cut);
