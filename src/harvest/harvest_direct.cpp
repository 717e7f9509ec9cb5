#include "harvest/harvest_direct.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "harvest/category_address.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "net/http.h"
#include "util/gbk_text.h"

namespace {

constexpr int LINE_SIZE = 256;

using result_ptr = http_result_ptr;

// One harvest in progress.
struct direct_run {
    category_harvest* harvest;
    harvest_view* view;
    const harvest_hooks& hooks;
    site_rules site;
    long long end_ms;  // the whole harvest's deadline on hooks.now_ms
};

void append(direct_run& run, const char* text) {
    run.view->append_result_line(text);
}

// "错误:" and the message as a second line.
harvest_outcome fail(direct_run& run, const char* message) {
    append(run, GBK_TEXT("错误:"));
    if (message) append(run, message);
    return harvest_outcome::failed;
}

bool past_deadline(const direct_run& run) {
    return run.hooks.now_ms() >= run.end_ms;
}

harvest_outcome deadline_passed(direct_run& run) {
    return fail(run, harvest_deadline_line(run.hooks.deadline_ms).c_str());
}

// The scans of one page: its own time, never past the harvest's deadline.
pattern_budget page_budget(const direct_run& run) {
    pattern_budget budget;
    budget.now_ms = run.hooks.now_ms;
    budget.deadline_ms = std::min(run.hooks.now_ms() + run.hooks.page_scan_ms, run.end_ms);
    return budget;
}

// After the scans of page `n`: the error lines when they gave up for lack of time.
bool scans_finished(direct_run& run, const pattern_budget& budget, int n) {
    if (!budget.expired) return true;
    if (past_deadline(run)) {
        deadline_passed(run);
        return false;
    }
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("第 %d 页的采集规则运行超过 %s，已停止。"), n,
             harvest_duration_text(run.hooks.page_scan_ms).c_str());
    fail(run, line);
    return false;
}

// Fetches a page with the site's cookie; on failure the error lines and null.
result_ptr fetch_page(direct_run& run, const std::string& address) {
    if (past_deadline(run)) {
        deadline_passed(run);
        return nullptr;
    }
    if (!address_is_fetchable(address)) {
        fail(run, GBK_TEXT("网址不符合规范"));
        return nullptr;
    }
    result_ptr page(run.hooks.fetch(address.c_str(), run.site.cookie));
    if (!page || !page->success) {
        fail(run, page ? page->error_message : nullptr);
        return nullptr;
    }
    return page;
}

std::string_view body_of(const http_result& page) {
    return std::string_view(page.body, static_cast<size_t>(page.body_length));
}

// The item list of a fetched page: from the list start marker up to the first match of the
// list end pattern after it; the whole page when either is missing.
std::string_view cut_list(const site_rules& site, std::string_view page, pattern_budget* budget) {
    if (!site.list_start) return page;
    size_t start = page.find(site.list_start);
    if (start == std::string_view::npos) return page;
    std::string_view rest = page.substr(start);
    long end = find_list_end(site.list_end_pattern, rest, budget);
    return end < 0 ? page : rest.substr(0, static_cast<size_t>(end));
}

// Takes the ids of page `n`; false (with the error lines) when the list is full or the scans
// ran out of time.
bool take_ids(direct_run& run, std::string_view page, int n, pattern_budget* budget) {
    std::string_view list = cut_list(run.site, page, budget);
    if (extract_item_ids(run.site.item_id_pattern, list, &run.harvest->ids, budget) < 0) {
        fail(run, harvest_too_many_items_line().c_str());
        return false;
    }
    return scans_finished(run, *budget, n);
}

harvest_outcome no_items(direct_run& run) {
    append(run, GBK_TEXT("没有找到任何宝贝，如有疑问请联系我们的客服。"));
    if (run.view->login_option_shown())
        append(run, GBK_TEXT("\r\n如果你确认该分类下存在宝贝列表，可以尝试勾选下面的登录淘宝网获取"
                             "宝贝分类，然后重试。"));
    return harvest_outcome::no_items;
}

// Pages 2..count, each followed by the pause.
harvest_outcome read_other_pages(direct_run& run, const std::string& cleaned, int count) {
    for (int n = 2; n <= count; n++) {
        append(run, harvest_reading_line(n).c_str());
        result_ptr page = fetch_page(run, category_page_address(cleaned, n));
        if (!page) return harvest_outcome::failed;
        pattern_budget budget = page_budget(run);
        if (!take_ids(run, body_of(*page), n, &budget)) return harvest_outcome::failed;
        page.reset();
        run.hooks.pause(HARVEST_PAGE_PAUSE_MS);
    }
    run.view->show_result(*run.harvest);
    return harvest_outcome::shown;
}

// The first page is read and has a count: announce it, take its ids and read the rest.
harvest_outcome read_pages(direct_run& run, const std::string& cleaned, std::string_view first,
                           int count, pattern_budget* budget) {
    if (count > HARVEST_PAGE_LIMIT) return fail(run, harvest_too_many_pages_line(count).c_str());
    append(run, harvest_pages_line(count).c_str());
    if (!take_ids(run, first, 1, budget)) return harvest_outcome::failed;
    return read_other_pages(run, cleaned, count);
}

}  // namespace

http_result* harvest_fetch(const char* address, const char* cookie) {
    return http_get(address, cookie, 1, 0);
}

void harvest_sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

long long harvest_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

harvest_hooks default_harvest_hooks() {
    return harvest_hooks{harvest_fetch, harvest_sleep};
}

harvest_outcome harvest_direct(const std::string& address, const harvest_rules& rules,
                               category_harvest* harvest, harvest_view* view,
                               const harvest_hooks& hooks) {
    direct_run run{harvest, view, hooks, {}, hooks.now_ms() + hooks.deadline_ms};
    std::string current = address;
    for (int restarts = 0;; restarts++) {
        harvest_begin(run.harvest, run.view);
        std::string cleaned = clean_category_address(current);
        harvest->is_mall = is_mall_address(cleaned);
        run.site = site_rules_of(rules, harvest->is_mall);
        result_ptr page = fetch_page(run, cleaned);
        if (!page) return harvest_outcome::failed;
        std::string_view text = body_of(*page);
        pattern_budget budget = page_budget(run);
        int count = extract_page_count(run.site.page_count_pattern, text, &budget);
        std::string path;
        const bool async =
            count <= 0 && extract_async_path(run.site.async_pattern, text, &path, &budget);
        if (!scans_finished(run, budget, 1)) return harvest_outcome::failed;
        if (async) {
            if (restarts == HARVEST_RESTART_LIMIT) {
                char line[LINE_SIZE];
                snprintf(line, sizeof line,
                         GBK_TEXT("分类页连续 %d 次转向异步宝贝列表地址，已停止。"), restarts + 1);
                return fail(run, line);
            }
            current = scheme_and_host(current) + path;
            continue;
        }
        if (count <= 0) return no_items(run);
        return read_pages(run, cleaned, text, count, &budget);
    }
}
