/*
 * Keeps the harvest's state transitions and writes its progress and result through a harvest_view.
 * A harvest opens with harvest_begin, and show_harvest_result later rebuilds the whole result box
 * from the collected ids. The text builders return complete GBK strings and leave the writing to
 * their caller.
 */
#include "harvest/harvest_state.h"

#include <cstdio>

#include "harvest/category_address.h"
#include "util/gbk_text.h"

void harvest_view::show_result(const category_harvest& harvest) {
    show_harvest_result(harvest, this);
}

// Leaves progress alone, since that count runs on across harvests.
void browser_walk::restart_counters() {
    page_count = -1;
    current_page = -1;
    pages_done = 0;
}

void browser_walk::next_page() {
    (void)phase.move(browser_phase::loaded, browser_phase::loading);
}

void browser_walk::document_completed() {
    (void)phase.move(browser_phase::loading, browser_phase::loaded);
}

// Idle is tested first because BROWSER_MOVES has no move from idle to idle. A refused move sends
// the loop back to read the phase again, so the harvest ends from whichever phase it is in by
// then.
void browser_walk::end() {
    for (;;) {
        const browser_phase now = phase.state();
        if (now == browser_phase::idle || phase.move(now, browser_phase::idle)) return;
    }
}

// The collected ids stay; harvest_begin is what clears them.
void category_harvest_reset(category_harvest* harvest) {
    harvest->browser.restart_counters();
    harvest->browser.end();
}

void show_harvest_result(const category_harvest& harvest, harvest_view* view) {
    view->clear_result();
    int count = harvested_ids_count(harvest.ids);
    for (int i = 0; i < count; i++) {
        std::string address =
            harvest_item_page_address(harvested_id_at(harvest.ids, i), harvest.is_mall);
        view->append_result_line(address.c_str());
    }
    char label[64];
    snprintf(label, sizeof label, GBK_TEXT("共 %d 个宝贝"), count);
    view->set_count_label(label);
    view->enable_add_button(count > 0);
}

void harvest_begin(category_harvest* harvest, harvest_view* view) {
    harvested_ids_clear(&harvest->ids);
    view->clear_result();
    view->set_count_label("");
    view->enable_add_button(false);
    view->append_result_line(GBK_TEXT("批量获取宝贝地址..."));
}

namespace {

constexpr int LINE_SIZE = 256;

}  // namespace

// The line break inside the text makes one append show two lines: the page count, then the reading
// of page 1.
std::string harvest_pages_line(int count) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("共 %d 页。\r\n正在读取第 1 页..."), count);
    return line;
}

std::string harvest_reading_line(int page) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("正在读取第 %d 页..."), page);
    return line;
}

std::string harvest_too_many_items_line() {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("宝贝数量超过了 %d 个的上限。"), HARVESTED_IDS_LIMIT);
    return line;
}

std::string harvest_duration_text(long long ms) {
    char text[LINE_SIZE];
    // Picks the largest unit that divides the time exactly, so nothing is rounded away: 1800000
    // gives 30 minutes, 90000 gives 90 seconds because 30000 ms are left over from whole minutes,
    // and 1500 stays in milliseconds.
    if (ms >= 60000 && ms % 60000 == 0)
        snprintf(text, sizeof text, GBK_TEXT("%lld 分钟"), ms / 60000);
    else if (ms >= 1000 && ms % 1000 == 0)
        snprintf(text, sizeof text, GBK_TEXT("%lld 秒"), ms / 1000);
    else
        snprintf(text, sizeof text, GBK_TEXT("%lld 毫秒"), ms);
    return text;
}

std::string harvest_deadline_line(long long deadline_ms) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("采集宝贝分类用时超过 %s，已停止。"),
             harvest_duration_text(deadline_ms).c_str());
    return line;
}

std::string harvest_too_many_pages_line(int count) {
    char line[LINE_SIZE];
    snprintf(line, sizeof line, GBK_TEXT("分类共 %d 页，超过了 %d 页的上限。"), count,
             HARVEST_PAGE_LIMIT);
    return line;
}
