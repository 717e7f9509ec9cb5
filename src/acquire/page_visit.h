// Visiting an item's page in a browser: what the page source's two browsers (the desktop's
// window, the offscreen program of the command line) decide alike, without a browser of their
// own. A browser loads the page, records the answers of the page's own data calls and hands the
// bytes here; the converter makes the record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The data calls whose answers a visit records: an XHR, fetch or JSONP script whose address
// names one of them.
inline constexpr const char* PAGE_DATA_CALLS[] = {
    "mtop.taobao.detail.getdetail",
    "mtop.taobao.pcdetail.data.get",
    "mtop.taobao.detail.getdesc",
};
// Answers one visit keeps (the page's HTML comes on top): a page calling without end cannot
// make a visit grow without bound.
inline constexpr int PAGE_VISIT_ANSWERS_MAX = 16;

// What a completed document is for the visit of one item.
enum class visited_page {
    blank,  // about:blank: between visits, nothing to look at
    item,   // the item's own page: its address has the query parameter id (or itemId) = the id
    user,   // anything else: a login page, a security check, another page; the user acts there
};

// Which page `address` (as the browser reports it) is for the visit of item `id`. A page under
// `security_prefix` (SECURITY_PAGE_PREFIX; "" none) is the user's whatever its query says.
visited_page classify_visited_page(const std::string& address, const std::string& id,
                                   const std::string& security_prefix);

// What the texts collected so far (the HTML first, then the answers) make of the item.
struct page_visit_state {
    bool item = false;     // a text carries the item
    bool desc = false;     // a text carries its description
    bool mobile = false;   // the item is of the mobile model: its description comes by a call
    std::string desc_url;  // a PC page's descUrl ("//" given "https:"); "" none
};
page_visit_state page_visit_state_of(const std::vector<std::string_view>& texts);

// Whether a visit holds all it can get: the item with its description, or a PC item that names
// no description (or whose description could not be fetched: `desc_failed`). A mobile item
// waits for its description call until the time-out.
bool page_visit_complete(const page_visit_state& state, bool desc_failed);
