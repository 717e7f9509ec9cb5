// The direct path of the category harvest: fetches every page of a category over HTTP, cuts the
// item list out of each and collects the item ids. Runs on the caller's thread.
#pragma once

#include <string>

#include "harvest/harvest_state.h"

struct category_harvest;
struct harvest_rules;
struct harvest_view;
struct http_result;

// Pause after every page from the second on, the last included.
inline constexpr int HARVEST_PAGE_PAUSE_MS = 300;
// Restarts at an asynchronous list address in a row; one more ends the harvest with an error
// line, so pages that keep pointing elsewhere cannot hold the harvest forever.
inline constexpr int HARVEST_RESTART_LIMIT = 4;

// The longest the rules may work on one page (pattern scans of a vendor's rules can be made to
// take minutes on a page made for them).
inline constexpr long long HARVEST_PAGE_SCAN_MS = 2000;

// A steady clock in milliseconds.
long long harvest_clock_ms();

// How the path fetches, pauses and keeps time; the desktop program keeps its window painted
// during fetches and pauses.
struct harvest_hooks {
    // A category page or the rules: http_get with keep-alive on and redirects followed.
    // Never null; the caller frees with http_result_free.
    http_result* (*fetch)(const char* address, const char* cookie);
    void (*pause)(int milliseconds);
    long long (*now_ms)() = harvest_clock_ms;
    long long deadline_ms = HARVEST_DEADLINE_MS;  // for the whole harvest
    long long page_scan_ms = HARVEST_PAGE_SCAN_MS;
};

// http_get(address, cookie, 1, 0).
http_result* harvest_fetch(const char* address, const char* cookie);
// Sleeps on the calling thread.
void harvest_sleep(int milliseconds);
// The two above.
harvest_hooks default_harvest_hooks();

enum class harvest_outcome {
    shown,     // every page read; view->show_result ran
    no_items,  // no page count and no asynchronous address: the no-items lines
    failed,    // an "错误:" line and its message (also when a page or the whole harvest took
               // longer than the hooks allow)
};

// The direct harvest of `address` (the address as read, GBK) with `rules`: collects the ids of
// every page into harvest->ids and reports every step in `view`'s result box.
harvest_outcome harvest_direct(const std::string& address, const harvest_rules& rules,
                               category_harvest* harvest, harvest_view* view,
                               const harvest_hooks& hooks);
