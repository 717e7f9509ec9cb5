// The browser path of the category harvest: the category's pages are loaded in the embedded
// browser, in which the user has logged in to the marketplace, and each page's item list is read
// from the live document when the browser says it completed or changed. The marketplace's login
// and security pages are shown to the user in that window. Runs on the GUI thread, driven by the
// browser's notifications; holds no window code of its own.
#pragma once

#include <string>

#include "harvest/browser_port.h"
#include "harvest/harvest_state.h"

struct category_harvest;
struct harvest_rules;
struct harvest_view;

// Page number of a document address: group 2 of the last match (group 1 is the separator).
inline constexpr const char* PAGE_NUMBER_PATTERN = "([?|&])pageNo=(\\d+)";
// The address the browser is blanked with; its notifications are ignored in any letter case.
inline constexpr const char* BLANK_PAGE = "about:blank";
// Harvest pages loaded without a page taken in between (and without the user's turn at the
// window) before the harvest stops: pages that reload themselves or send the browser to each
// other would keep it waiting for ever.
inline constexpr int BROWSER_PAGE_LOADS_MAX = 20;

// Everything one harvest works with; the four pointers belong to the caller and outlive the
// harvest.
struct browser_harvest {
    const harvest_rules* rules;
    category_harvest* harvest;  // the dialog's state, browser fields included
    harvest_view* view;         // the result box, count label and controls
    browser_port* browser;
    long long (*now_ms)() = nullptr;  // a monotonic clock in ms; null: the system's (tests)
    long long deadline_ms = HARVEST_DEADLINE_MS;
};

// Starts a harvest of `address` (GBK; its first CATEGORY_ADDRESS_MAX bytes): clears the ids and
// the result box, takes the paging and matching bases from the cleaned address, sends the
// browser there through the redirect page and turns the harvest on. The caller sets
// harvest->browser.async_mode off before a new harvest; the path itself starts again with it on
// when it switches to an asynchronous list address.
void harvest_browser_start(const std::string& address, const browser_harvest& run);

// One notification of the browser. `address` is the completed document's address (GBK) for
// document_complete and ignored for status_text_changed. Ignored while no harvest is active.
// May show the browser window and wait for the user; may be entered again meanwhile. A harvest
// past its deadline, or whose pages keep loading without one taken (BROWSER_PAGE_LOADS_MAX),
// ends here with its error lines.
void harvest_browser_step(browser_event event, const std::string& address,
                          const browser_harvest& run);

// Ends a harvest with its result: the browser blanked and hidden, the result shown, the
// controls given back.
void harvest_browser_finish(const browser_harvest& run);

// Ends a running harvest without a result, as an error does: the browser blanked, "错误:" and
// `line` (GBK) in the result box, the controls given back. Nothing when none runs.
void harvest_browser_stop(const browser_harvest& run, const std::string& line);

// The time of `run`'s clock (ms).
long long harvest_browser_now(const browser_harvest& run);
