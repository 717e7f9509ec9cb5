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

// The title after the rules: the replacements in order, then prefix and suffix, then cut to
// TITLE_LIMIT_BYTES on a character boundary. The cut takes the end of the title's own text so
// that prefix and suffix stay; only when they alone exceed the limit is the end of the whole
// cut. `cut` (may be null) tells whether anything was cut. With no title rule the title is
// returned unchanged.
std::string apply_title_rule(const export_rules& rules, const char* title, bool* cut);
