#include "acquire/load_pace.h"

#include <cstdio>

#include "util/gbk.h"
#include "util/gbk_text.h"

namespace {

constexpr int64_t MS_PER_SECOND = 1000;
constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr int64_t SECONDS_PER_HOUR = 3600;

}  // namespace

int item_loader_pace(int n) {
    if (n <= ITEM_PACE_FREE_COUNT) return 0;
    if (n <= ITEM_PACE_SHORT_COUNT) return ITEM_PACE_SHORT_MS;
    return ITEM_PACE_LONG_MS;
}

int64_t load_remaining_ms(int done, int total, int64_t elapsed_ms, int pace_ms) {
    const int64_t left = total > done ? total - done : 0;
    if (left == 0) return 0;
    if (done <= 0) return pace_ms > 0 ? left * pace_ms : -1;
    // With 10 items done in 25000 ms the average is 2500; a pause of 3000 raises it to 3000, so 5
    // items left give 15000 ms.
    int64_t each = (elapsed_ms > 0 ? elapsed_ms : 0) / done;
    if (each < pace_ms) each = pace_ms;
    if (each < 1) each = 1;  // no item takes no time: a load that goes on never shows "0 秒"
    return left * each;
}

std::string load_duration_text(int64_t ms) {
    // Adding 999 before dividing rounds up: 64001 ms become 65 s, shown as "1 分 05 秒". Zero and
    // negative times give 0.
    const int64_t s = ms > 0 ? (ms + MS_PER_SECOND - 1) / MS_PER_SECOND : 0;
    const long long hours = s / SECONDS_PER_HOUR;
    const long long minutes = s % SECONDS_PER_HOUR / SECONDS_PER_MINUTE;
    const long long seconds = s % SECONDS_PER_MINUTE;
    char text[64];
    if (hours > 0)
        snprintf(text, sizeof text, "%lld 小时 %02lld 分 %02lld 秒", hours, minutes, seconds);
    else if (minutes > 0)
        snprintf(text, sizeof text, "%lld 分 %02lld 秒", minutes, seconds);
    else
        snprintf(text, sizeof text, "%lld 秒", seconds);
    return text;
}

std::string load_pace_text(int position, int total, int64_t remaining_ms) {
    return run_pace_text("正在加载 ", position, total, remaining_ms);
}

std::string run_pace_text(const char* utf8_doing, int position, int total, int64_t remaining_ms) {
    std::string text =
        gbk_from_utf8(utf8_doing) + std::to_string(position) + " / " + std::to_string(total);
    if (remaining_ms >= 0)
        text += GBK_TEXT(", 预计还需 ") + gbk_from_utf8(load_duration_text(remaining_ms).c_str());
    return text;
}
