#include "harvest/harvest_patterns.h"

#include <climits>
#include <cstring>
#include <memory>

#include "harvest/harvested_ids.h"
#include "util/pcre2_handles.h"

namespace {

// Whole match and groups 1 and 2: all extract_item_ids keeps room for.
constexpr uint32_t ITEM_ID_PAIRS = 3;
constexpr int PAGE_COUNT_GROUP = 2;
constexpr int ITEM_ID_GROUP = 2;
constexpr int ASYNC_PATH_GROUP = 1;
constexpr uint32_t COMPILE_OPTIONS = PCRE2_CASELESS | PCRE2_NO_START_OPTIMIZE | PCRE2_AUTO_CALLOUT;

// Room for PCRE2's longest error message.
constexpr size_t COMPILE_MESSAGE_SIZE = 256;

// One compiled pattern searched repeatedly over one text, each search starting where the
// previous match ended.
class pattern_scan {
  public:
    // `pairs` 0: room for every group of the pattern.
    pattern_scan(const char* pattern, std::string_view text, uint32_t pairs, pattern_budget* budget)
        : text_(text) {
        limits_.budget = budget && budget->now_ms ? budget : nullptr;
        if (!pattern || out_of_time(limits_.budget)) return;
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                  COMPILE_OPTIONS, &error, &offset, nullptr));
        if (!code_) return;
        data_.reset(pairs ? pcre2_match_data_create(pairs, nullptr)
                          : pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        context_.reset(pcre2_match_context_create(nullptr));
        if (!data_ || !context_) {
            code_.reset();
            return;
        }
        pcre2_set_match_limit(context_.get(), PATTERN_MATCH_LIMIT);
        pcre2_set_depth_limit(context_.get(), PATTERN_DEPTH_LIMIT);
        pcre2_set_heap_limit(context_.get(), PATTERN_HEAP_LIMIT_KIB);
        limits_.steps_left = PATTERN_STEPS_BASE + PATTERN_STEPS_PER_BYTE * text.size();
        pcre2_set_callout(context_.get(), count_step, &limits_);
    }

    // Finds the next match. Returns the library's count (0: more groups took part than there is
    // room for), or -1 when there is none: no match, no pattern, or a limit or other error.
    int next() {
        if (!code_ || done_ || start_ > text_.size()) return -1;
        int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(),
                             start_, 0, data_.get(), context_.get());
        if (rc < 0) {
            done_ = true;
            return -1;
        }
        const PCRE2_SIZE* v = ovector();
        PCRE2_SIZE next = v[1] == v[0] ? v[1] + 1 : v[1];
        // \K in a lookahead can report an end before the start: always move forward.
        start_ = next > start_ ? next : start_ + 1;
        return rc;
    }

    const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_.get()); }

    // Whether group `group` took part in the last match with count `rc`.
    bool group_set(int rc, int group) const {
        return rc > group && ovector()[2 * group] != PCRE2_UNSET;
    }

    std::string_view group_text(int group) const {
        const PCRE2_SIZE* v = ovector();
        return text_.substr(v[2 * group], v[2 * group + 1] - v[2 * group]);
    }

  private:
    // What the callouts count down and look at.
    struct limits {
        uint64_t steps_left = 0;
        uint64_t steps_to_clock = PATTERN_CLOCK_STEPS;
        pattern_budget* budget = nullptr;
    };

    // Whether the budget's deadline has come; marks it expired then.
    static bool out_of_time(pattern_budget* budget) {
        if (!budget) return false;
        if (!budget->expired && budget->now_ms() >= budget->deadline_ms) budget->expired = true;
        return budget->expired;
    }

    // Called before every pattern item; ends the scan when its steps or its time are used up.
    static int count_step(pcre2_callout_block*, void* data) {
        limits& left = *static_cast<limits*>(data);
        if (left.steps_left == 0) return PCRE2_ERROR_CALLOUT;
        left.steps_left--;
        if (--left.steps_to_clock == 0) {
            left.steps_to_clock = PATTERN_CLOCK_STEPS;
            if (out_of_time(left.budget)) return PCRE2_ERROR_CALLOUT;
        }
        return 0;
    }

    std::string_view text_;
    limits limits_;
    pcre2_code_ptr code_;
    pcre2_match_data_ptr data_;
    pcre2_match_context_ptr context_;
    PCRE2_SIZE start_ = 0;
    bool done_ = false;
};

// Leading blanks, a sign, then digits up to the first non-digit; no digits give 0.
int decimal_value(std::string_view digits) {
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) i++;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) negative = digits[i++] == '-';
    long long value = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; i++) {
        value = value * 10 + (digits[i] - '0');
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // stays clamped
    }
    if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

int pattern_compiles(const char* pattern, std::string* message) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code_ptr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern ? pattern : ""),
                                      PCRE2_ZERO_TERMINATED, COMPILE_OPTIONS, &error, &offset,
                                      nullptr));
    if (code) return 1;
    PCRE2_UCHAR text[COMPILE_MESSAGE_SIZE];
    if (pcre2_get_error_message(error, text, sizeof text) < 0) text[0] = 0;
    *message = reinterpret_cast<const char*>(text);
    *message += " at offset " + std::to_string(offset);
    return 0;
}

int pattern_found(const char* pattern, std::string_view text, pattern_budget* budget) {
    pattern_scan scan(pattern, text, 1, budget);
    return scan.next() >= 0 ? 1 : 0;
}

int extract_page_count(const char* pattern, std::string_view text, pattern_budget* budget) {
    pattern_scan scan(pattern, text, 0, budget);
    int count = -1;
    for (int rc = scan.next(); rc >= 0; rc = scan.next())
        if (scan.group_set(rc, PAGE_COUNT_GROUP))
            count = decimal_value(scan.group_text(PAGE_COUNT_GROUP));
    return count;
}

long find_list_end(const char* pattern, std::string_view text, pattern_budget* budget) {
    pattern_scan scan(pattern, text, 1, budget);
    if (scan.next() < 0) return -1;
    return static_cast<long>(scan.ovector()[0]);
}

int extract_item_ids(const char* pattern, std::string_view text, harvested_ids* ids,
                     pattern_budget* budget) {
    pattern_scan scan(pattern, text, ITEM_ID_PAIRS, budget);
    int added = 0;
    for (int rc = scan.next(); rc >= 0; rc = scan.next()) {
        if (rc == 0 || !scan.group_set(rc, ITEM_ID_GROUP)) continue;
        std::string_view id = scan.group_text(ITEM_ID_GROUP);
        int result = harvested_ids_add(ids, id.data(), id.size());
        if (result < 0) return -1;
        added += result;
    }
    return added;
}

int extract_async_path(const char* pattern, std::string_view text, std::string* path,
                       pattern_budget* budget) {
    pattern_scan scan(pattern, text, 0, budget);
    for (int rc = scan.next(); rc >= 0; rc = scan.next()) {
        if (!scan.group_set(rc, ASYNC_PATH_GROUP)) continue;
        *path = std::string(scan.group_text(ASYNC_PATH_GROUP));
        return 1;
    }
    return 0;
}
