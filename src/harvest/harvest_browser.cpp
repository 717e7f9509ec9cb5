#include "harvest/harvest_browser.h"

#include <strings.h>

#include <chrono>
#include <cstdio>

#include "common/settings.h"
#include "harvest/category_address.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "util/gbk.h"
#include "util/gbk_text.h"

namespace {

void append(const browser_harvest& run, const char* text) {
    run.view->append_result_line(text);
}

site_rules site_of(const browser_harvest& run) {
    return site_rules_of(*run.rules, run.harvest->is_mall);
}

// An address as a buffer of BUILT_ADDRESS_MAX + 1 bytes would hold it: cut, never inside a
// character.
std::string bounded_address(const std::string& address) {
    return gbk_prefix(address, BUILT_ADDRESS_MAX);
}

// The vendor's redirect page completing as a document of its own says nothing about the page
// it leads to.
bool is_redirect_page(const std::string& address) {
    const std::string& redirect = settings().REDIRECT_PAGE;
    return !redirect.empty() && address.compare(0, redirect.size(), redirect) == 0;
}

// Whether the browser shows a page of this harvest: one the category pattern accepts, or one
// under the harvest's start address.
bool is_harvest_page(const browser_harvest& run, const std::string& address) {
    return pattern_found(rule_text(*run.rules, RULE_CATEGORY_PATTERN), address) ||
           address.find(run.harvest->browser.match_base) != std::string::npos;
}

// Blanks the browser and hides its window.
void blank_browser(const browser_harvest& run) {
    if (!run.browser->window_exists()) return;
    run.browser->navigate(BLANK_PAGE, false);
    if (run.browser->window_visible()) run.browser->close_request();
}

// Ends the harvest without a result: the error lines, the browser blanked, the controls back.
void end_with_error(const browser_harvest& run, const char* message) {
    run.harvest->browser.end();
    blank_browser(run);
    append(run, GBK_TEXT("错误:"));
    append(run, message);
    run.view->restore_harvest_controls();
}

// Some other page, such as the marketplace's login or security page: the user acts on it in the
// shown window. Once the window is closed, the harvest is cancelled when the browser still shows
// that page; a harvest page reached during the wait (the login led back) lets it go on.
void other_page(const browser_harvest& run) {
    if (!run.browser->window_exists() || run.browser->window_visible()) return;
    run.browser->show_and_wait();
    browser_walk& walk = run.harvest->browser;
    walk.loads_since_progress = 0;  // the user had the window
    std::string now;
    if (!walk.active() || run.browser->document_address(&now) != 0) return;
    if (now != walk.last_document_address || is_harvest_page(run, now)) return;
    append(run, GBK_TEXT("\r\n取消了操作!"));
    walk.end();
    run.view->restore_harvest_controls();
}

// The list text of the page in hand, or false when there is none.
bool read_list(const browser_harvest& run, std::string* list) {
    if (run.harvest->browser.async_mode) {
        if (run.browser->body_inner_html(list) == 0) return true;
        append(run, GBK_TEXT("错误: html_get_body_contents() return -1"));
        return false;
    }
    if (run.browser->element_inner_html(site_of(run).list_element_id, list) == 0) return true;
    append(run, GBK_TEXT("错误: html_get_element_contents() return -1"));
    run.harvest->browser.end();
    run.browser->show_and_wait();
    run.browser->navigate(BLANK_PAGE, false);
    return false;
}

void no_items(const browser_harvest& run) {
    run.harvest->browser.end();
    blank_browser(run);
    append(run, GBK_TEXT("没有找到任何宝贝，如有疑问请联系我们的客服。"));
    run.view->restore_harvest_controls();
}

// A complete list: its ids are taken, then the next page is requested or the harvest finishes.
void take_page(const browser_harvest& run, std::string list, long end) {
    browser_walk& walk = run.harvest->browser;
    list.resize(static_cast<size_t>(end));
    walk.pages_done++;
    walk.progress++;
    walk.loads_since_progress = 0;
    if (walk.current_page == 1) append(run, harvest_pages_line(walk.page_count).c_str());
    if (extract_item_ids(site_of(run).item_id_pattern, list, &run.harvest->ids) < 0) {
        end_with_error(run, harvest_too_many_items_line().c_str());
        return;
    }
    if (walk.page_count > 1 && walk.current_page < walk.page_count) {
        append(run, harvest_reading_line(walk.current_page + 1).c_str());
        walk.current_page++;
        walk.next_page();
        run.browser->navigate(category_page_address(walk.paging_base, walk.current_page), true);
        return;
    }
    harvest_browser_finish(run);
}

// An incomplete list: when the page names the address its list loads from, the harvest moves
// there (once); otherwise it waits for the page to change.
void follow_async(const browser_harvest& run) {
    browser_walk& walk = run.harvest->browser;
    if (!run.rules->follow_async || walk.async_mode) return;
    std::string holder;
    if (run.browser->element_inner_html(site_of(run).async_element_id, &holder) != 0) {
        append(run, GBK_TEXT("错误: html_get_element_contents(异步请求地址) return -1"));
        return;
    }
    std::string path;
    if (!extract_async_path(site_of(run).async_pattern, holder, &path)) return;
    walk.async_mode = true;
    harvest_browser_start(scheme_and_host(walk.match_base) + path, run);
}

// The page at last_document_address: taken, followed, waited for or handed to the user.
void examine_page(const browser_harvest& run) {
    browser_walk& walk = run.harvest->browser;
    // A copy: a wait for the user below may let another notification replace it.
    const std::string address = walk.last_document_address;
    if (strcasecmp(address.c_str(), BLANK_PAGE) == 0) return;
    if (!is_harvest_page(run, address)) {
        other_page(run);
        return;
    }
    if (run.browser->window_visible()) run.browser->close_request();
    int n = extract_page_count(PAGE_NUMBER_PATTERN, address);
    if (n < 0) n = 1;
    if (n <= walk.pages_done) return;  // taken already
    if (address.find(walk.match_base) == std::string::npos) return;
    std::string list;
    if (!read_list(run, &list)) return;
    const site_rules site = site_of(run);
    if (site.no_items_marker && list.find(site.no_items_marker) != std::string::npos) {
        no_items(run);
        return;
    }
    if (walk.page_count == -1) {
        walk.page_count = extract_page_count(site.page_count_pattern, list);
        walk.current_page = 1;
        if (walk.page_count > HARVEST_PAGE_LIMIT) {
            end_with_error(run, harvest_too_many_pages_line(walk.page_count).c_str());
            return;
        }
    }
    long end = find_list_end(site.list_end_pattern, list);
    if (end >= 0) {
        take_page(run, std::move(list), end);
        return;
    }
    follow_async(run);
}

std::string page_loads_line(const std::string& address) {
    char count[64];
    snprintf(count, sizeof count, GBK_TEXT("网页加载了 %d 次，仍没有读到宝贝列表，已停止: "),
             BROWSER_PAGE_LOADS_MAX);
    return count + address;
}

// The limits that end a harvest going nowhere; true when it was ended here.
bool out_of_bounds(browser_event event, const std::string& address, const browser_harvest& run) {
    browser_walk& walk = run.harvest->browser;
    if (harvest_browser_now(run) - walk.started_ms >= run.deadline_ms) {
        end_with_error(run, harvest_deadline_line(run.deadline_ms).c_str());
        return true;
    }
    if (event != browser_event::document_complete || !is_harvest_page(run, address)) return false;
    if (++walk.loads_since_progress <= BROWSER_PAGE_LOADS_MAX) return false;
    end_with_error(run, page_loads_line(address).c_str());
    return true;
}

}  // namespace

long long harvest_browser_now(const browser_harvest& run) {
    if (run.now_ms) return run.now_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void harvest_browser_start(const std::string& address, const browser_harvest& run) {
    category_harvest& h = *run.harvest;
    browser_walk& walk = h.browser;
    harvest_begin(&h, run.view);
    std::string text = clean_category_address(category_address_input(address));
    walk.paging_base = text;
    size_t query = text.rfind('?');
    walk.match_base = query == std::string::npos ? text : text.substr(0, query);
    h.is_mall = is_mall_address(text);
    walk.restart_counters();
    walk.loads_since_progress = 0;
    // Moving to the list's own address goes on in the time of the harvest that started it.
    if (!walk.active()) walk.started_ms = harvest_browser_now(run);
    // A running harvest (moving to its list's own address) hears the new page's notifications
    // while it is sent there; a new one only after.
    walk.next_page();
    run.browser->navigate(text, true);
    if (!walk.active()) (void)walk.phase.move(browser_phase::idle, browser_phase::loading);
}

void harvest_browser_step(browser_event event, const std::string& address,
                          const browser_harvest& run) {
    browser_walk& walk = run.harvest->browser;
    if (!walk.active()) return;
    if (event == browser_event::status_text_changed) {
        if (!walk.document_seen() || walk.async_mode) return;
    } else {
        if (is_redirect_page(address)) return;
        walk.last_document_address = bounded_address(address);
        walk.document_completed();
    }
    if (out_of_bounds(event, walk.last_document_address, run)) return;
    examine_page(run);
}

void harvest_browser_stop(const browser_harvest& run, const std::string& line) {
    if (run.harvest->browser.active()) end_with_error(run, line.c_str());
}

void harvest_browser_finish(const browser_harvest& run) {
    run.harvest->browser.end();
    blank_browser(run);
    run.view->show_result(*run.harvest);
    run.view->restore_harvest_controls();
}
