// The harvest's patterns over page text: PCRE2, 8-bit, case-insensitive, no UTF mode, so they
// match GBK bytes. A pattern that is absent (null) or does not compile never matches, and a
// search that reaches a limit counts as finding nothing: vendor patterns meet hostile pages, and
// neither may hold the program up.
//
// The library's own limits count per start position, so a pattern that backtracks a little at
// every position of a large page would still take hours. One scan over a text (all the repeated
// searches of one operation) therefore also has a budget of pattern steps proportional to the
// text's length, counted through automatic callouts; and the start-of-match optimisation is off,
// because its caseless first-byte search rescans the rest of the text on every repeated search.
// A step is no fixed amount of work, though: a backreference compares a whole group in one step.
// So the scans of one page may also share a deadline on the caller's clock, looked at every
// PATTERN_CLOCK_STEPS steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct harvested_ids;

// Limits of one search (the library's defaults are far higher).
inline constexpr uint32_t PATTERN_MATCH_LIMIT = 1000000;   // internal match calls per start
inline constexpr uint32_t PATTERN_DEPTH_LIMIT = 250000;    // nested backtracking frames
inline constexpr uint32_t PATTERN_HEAP_LIMIT_KIB = 65536;  // backtracking memory, 64 MiB
// Pattern steps of one scan: a base plus so many per byte of text. Ordinary rules take one to
// five steps a byte.
inline constexpr uint64_t PATTERN_STEPS_BASE = 5000000;
inline constexpr uint64_t PATTERN_STEPS_PER_BYTE = 8;
// Steps between two looks at the clock of a budget.
inline constexpr uint64_t PATTERN_CLOCK_STEPS = 64;

// The time the scans of one page may take together. A scan that reaches the deadline ends as
// finding nothing (the scans that follow do not run) and marks the budget expired, so that the
// caller can tell a page it gave up on from a page without matches.
struct pattern_budget {
    long long (*now_ms)() = nullptr;  // a steady clock in milliseconds; null: no deadline
    long long deadline_ms = 0;        // the scans give up once now_ms() reaches it
    bool expired = false;             // a scan gave up at the deadline
};

// Whether `pattern` compiles as the operations below compile it: 1, or 0 with PCRE2's message
// and the offset it names ("missing closing parenthesis at offset 12") in *message.
[[nodiscard]] int pattern_compiles(const char* pattern, std::string* message);

// 1 when `pattern` matches anywhere in `text`, else 0.
int pattern_found(const char* pattern, std::string_view text, pattern_budget* budget = nullptr);

// Each operation below takes an optional budget (see pattern_budget).

// Group 2 of the last match of `pattern` in which group 2 took part, read as a decimal integer
// (leading blanks and a sign allowed, stopping at the first non-digit, no digits: 0, clamped to
// the int range); -1 when there is no such match. Searches repeat from the end of the previous
// match (an empty match moves on by one byte).
int extract_page_count(const char* pattern, std::string_view text,
                       pattern_budget* budget = nullptr);

// Offset of the start of the first match of `pattern` in `text`, or -1.
long find_list_end(const char* pattern, std::string_view text, pattern_budget* budget = nullptr);

// Adds group 2 of every match of `pattern` to `ids` (harvested_ids_add: each id once, in order
// of first finding). Matches are read with room for the whole match and two groups only, so a
// match in which a group numbered above 2 took part yields nothing. Returns the number of ids
// added, or -1 when the list became full.
int extract_item_ids(const char* pattern, std::string_view text, harvested_ids* ids,
                     pattern_budget* budget = nullptr);

// Group 1 of the first match of `pattern` in which group 1 took part into *path; 1 found, 0 not.
int extract_async_path(const char* pattern, std::string_view text, std::string* path,
                       pattern_budget* budget = nullptr);
