// The page source: each item's record from its own page, read in the program's browser where
// the seller is logged in (ITEM_SOURCE = page). The browser lives in the front ends (the
// desktop's window, the offscreen program the command line starts); they collect the page's
// bytes, and this part makes the loader's reply of them, the same for both.
#pragma once

#include <string>
#include <vector>

#include "acquire/item_source.h"

// What one visit of an item's page brought back.
struct page_visit {
    enum class end {
        collected,    // the page's data: `texts`
        failed,       // no data (`error` says why): the item is asked about as a failed fetch
        user_needed,  // a login page or security check at `address` that nobody can act on here
    };
    end result = end::failed;
    std::vector<std::string> texts;  // the page's HTML first, then the answers of its data calls
    std::string address;             // the page the visit ended on
    std::string error;               // UTF-8
};

class page_item_source : public item_source {
  public:
    // Visits the item's page (item_page_address: MARKET_ITEM_HOST, which may carry a port) and
    // converts what the visit collected.
    source_reply fetch(const std::string& id, int row_count) override;
    // PAGE_PACE_MS of the settings in force, whatever the batch's size.
    int pace_ms(int n) const override;

  protected:
    // Loads `address`, the page of item `id`, and collects its data within `timeout_ms`
    // (PAGE_TIMEOUT_MS). Called on the loading thread.
    virtual page_visit visit(const std::string& id, const std::string& address, int timeout_ms) = 0;
};

// The loader's reply of a visit of item `id`'s page: the converter's record with its findings
// as the log line before it; a page without the item, or with another item, is a failure
// naming the page; a page that needs the user stops the load with the harvest's message.
source_reply page_visit_reply(const std::string& id, const page_visit& visit);

// "需要用户在浏览器窗口中操作的网页: ADDRESS" (UTF-8), as the browser harvest says it.
std::string page_user_needed_line(const std::string& address);
