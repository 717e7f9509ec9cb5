// The loading pace the status bar shows while items load: "正在加载 N / M, 预计还需 T", T
// estimated from the time the items so far took and the pause a large batch makes after each.
// An export shows its pace the same way.
#pragma once

#include <cstdint>
#include <string>

// The vendor's pace after every item that needed a request (or was skipped), by batch size.
inline constexpr int ITEM_PACE_FREE_COUNT = 300;   // up to this many ids: no pause
inline constexpr int ITEM_PACE_SHORT_COUNT = 500;  // up to this many: the short pause
inline constexpr int ITEM_PACE_SHORT_MS = 200;
inline constexpr int ITEM_PACE_LONG_MS = 300;

// The vendor's pause in milliseconds after each item of a batch of n ids (0: none).
int item_loader_pace(int n);

// Milliseconds the rest of a load of `total` items is expected to take when `done` of them took
// `elapsed_ms` and the batch pauses `pace_ms` after each: every item left costs what one took
// on average so far, and never less than the pause (nor than 1 ms). -1 when nothing is known yet
// (no item done and no pause).
int64_t load_remaining_ms(int done, int total, int64_t elapsed_ms, int pace_ms);

// A duration in plain Chinese, whole seconds rounded up: "42 秒", "1 分 05 秒",
// "2 小时 03 分 09 秒" (UTF-8).
std::string load_duration_text(int64_t ms);

// "正在加载 N / M, 预计还需 T" for item `position` (from 1) of `total`, without the estimate
// when `remaining_ms` is -1. GBK.
std::string load_pace_text(int position, int total, int64_t remaining_ms);
// The same pace of another run: `utf8_doing` ("正在导出 ") before the count.
std::string run_pace_text(const char* utf8_doing, int position, int total, int64_t remaining_ms);
