// The browser path of the category harvest on what the browser hands back: the rules, the
// addresses of completed documents and the pages' element and body texts all come from the
// input, and a script from the input says in which order the browser's notifications arrive
// (documents completing, pages changing, the window shown, closed or gone, reads failing, time
// passing), the ones that arrive while the window waits for the user included.
// Parts: rules, category address, other addresses (one a line), script, then up to four pages.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/run_machine.h"
#include "common/settings.h"
#include "harvest/category_address.h"
#include "harvest/harvest_browser.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/harvested_ids.h"
#include "support.h"

namespace {

constexpr size_t FIRST_PAGE_PART = 4;
constexpr size_t FUZZ_PAGES = 4;
constexpr size_t FUZZ_SCRIPT_MAX = 256;  // notifications of one input
constexpr int WAIT_OPS_MAX = 8;          // notifications while the window is shown
constexpr long long CLOCK_STEP_MS = 2 * 60 * 1000;
constexpr const char* REDIRECT = "http://vendor.example/r.asp";
constexpr const char* DEFAULT_CATEGORY = "http://shop.example.com/category-1.htm?spm=a";
// A result-box line that is not an item address nor names an address: the fixed texts.
constexpr size_t FIXED_LINE_MAX = 256;
// Lines one notification may add to the result box beside a result's item addresses.
constexpr size_t LINES_PER_STEP = 4;

// Script bytes: the low three bits say what happens, the rest is its argument.
enum op : unsigned {
    OP_COMPLETE_REQUESTED = 0,  // the address the browser was sent to last completes
    OP_COMPLETE_OTHER = 1,      // an address of the input completes
    OP_CHANGED = 2,             // the page changes (its texts may become another page's)
    OP_COMPLETE_SPECIAL = 3,    // about:blank in some letter case, or the redirect page
    OP_WINDOW = 4,              // the window's existence and visibility, which reads fail
    OP_CLOCK = 5,               // time passes
    OP_CLOSE = 6,               // the user closes the shown window
    OP_START = 7,               // the harvest button (only when no harvest runs)
};

void refused_move(const char* machine, const char* from, const char* to) {
    fprintf(stderr, "%s: %s -> %s\n", machine, from, to);
    fuzz_fail("no refused move of the run machine", __FILE__, __LINE__);
}

struct box_view : harvest_view {
    size_t lines = 0;  // in the box since it was last emptied
    size_t longest = 0;
    void clear_result() override { lines = 0; }
    void append_result_line(const char* text) override {
        ++lines;
        longest = std::max(longest, strlen(text));
    }
    void set_count_label(const char*) override {}
    void enable_add_button(bool) override {}
    bool login_option_shown() override { return false; }
};

struct fuzz_browser;

// One input's run: the script, the pages, the clock, and what happened.
struct session {
    std::vector<std::string> pages;
    std::vector<std::string> addresses;
    std::string script;
    size_t next_op = 0;
    long long now = 0;
    std::string all_text;  // every page, for the ids found
    int steps = 0;         // notifications given to the harvest
    int starts = 0;        // harvests started by the button
    int requests = 0;      // navigations through the redirect page
};

session* current = nullptr;
long long fuzz_now_ms() {
    return current->now;
}

struct fuzz_browser : browser_port {
    bool exists = true;
    bool visible = false;
    bool element_fails = false;
    bool body_fails = false;
    bool address_fails = false;
    std::string requested;  // the address sent to last
    std::string shown;      // the document's address
    size_t page = 0;        // the page whose texts the document holds
    int depth = 0;
    bool closed = false;
    browser_harvest* run = nullptr;

    bool window_exists() override { return exists; }
    bool window_visible() override { return visible; }
    void navigate(const std::string& address, bool through_redirect) override {
        FUZZ_CHECK(address.size() <= CATEGORY_ADDRESS_MAX + 16);
        if (through_redirect) {
            ++current->requests;
            requested = address;
        } else {
            FUZZ_CHECK(address == BLANK_PAGE);
        }
    }
    void show_and_wait() override;
    void close_request() override { visible = false; }
    int document_address(std::string* address) override {
        if (address_fails) return -1;
        *address = shown;
        return 0;
    }
    int element_inner_html(const char* id, std::string* html) override {
        if (!id || !*id || element_fails || current->pages.empty()) return -1;
        *html = current->pages[page % current->pages.size()];
        return 0;
    }
    int body_inner_html(std::string* html) override {
        if (body_fails || current->pages.empty()) return -1;
        *html = current->pages[page % current->pages.size()];
        return 0;
    }
};

void play(fuzz_browser& browser, browser_harvest& run, bool nested);

// As the window does: made when it is missing, and a wait already running is not entered again.
void fuzz_browser::show_and_wait() {
    exists = true;
    if (depth > 0) return;
    visible = true;
    depth = 1;
    closed = false;
    for (int i = 0; i < WAIT_OPS_MAX && !closed && current->next_op < current->script.size(); ++i)
        play(*this, *run, true);
    closed = false;
    depth = 0;
    visible = false;
}

// What must hold of the harvest's state after each notification.
void check_walk(const browser_harvest& run, const box_view& view) {
    const browser_walk& walk = run.harvest->browser;
    FUZZ_CHECK(walk.last_document_address.size() <= BUILT_ADDRESS_MAX);
    FUZZ_CHECK(walk.pages_done >= 0 && walk.pages_done <= current->steps);
    FUZZ_CHECK(walk.progress <= current->steps);
    if (walk.page_count != -1) {
        FUZZ_CHECK(walk.current_page >= 1 && walk.current_page <= HARVEST_PAGE_LIMIT);
        FUZZ_CHECK(walk.pages_done <= std::max(walk.page_count, 1));
        FUZZ_CHECK(walk.current_page <= std::max(walk.page_count, 1));
    }
    if (walk.active()) FUZZ_CHECK(walk.loads_since_progress <= BROWSER_PAGE_LOADS_MAX);
    // Each request is a start (at most one more for the list's own address) or a page taken.
    FUZZ_CHECK(current->requests <= 2 * current->starts + walk.progress);
    const int ids = harvested_ids_count(run.harvest->ids);
    FUZZ_CHECK(view.lines <=
               LINES_PER_STEP * static_cast<size_t>(current->steps + current->starts) +
                   static_cast<size_t>(ids));
    FUZZ_CHECK(view.longest <= FIXED_LINE_MAX + BUILT_ADDRESS_MAX);
    for (int i = 0; i < ids; ++i) {
        const char* id = harvested_id_at(run.harvest->ids, i);
        FUZZ_CHECK(fuzz_is_item_id(id));
        FUZZ_CHECK(current->all_text.find(id) != std::string::npos);
    }
}

void step(fuzz_browser& browser, browser_harvest& run, browser_event event,
          const std::string& address) {
    const browser_walk& walk = run.harvest->browser;
    const bool active = walk.active();
    const bool late = current->now - walk.started_ms >= run.deadline_ms;
    const int requests = current->requests;
    if (event == browser_event::document_complete) browser.shown = address;
    ++current->steps;
    harvest_browser_step(event, address, run);
    // A harvest that has ended hears nothing; one past its time ends at its next document.
    if (!active) FUZZ_CHECK(current->requests == requests);
    if (active && late && event == browser_event::document_complete &&
        address.compare(0, strlen(REDIRECT), REDIRECT) != 0)
        FUZZ_CHECK(!walk.active());
}

void play(fuzz_browser& browser, browser_harvest& run, bool nested) {
    session& s = *current;
    const auto byte = static_cast<unsigned char>(s.script[s.next_op++]);
    const unsigned arg = byte >> 3;
    box_view& view = *static_cast<box_view*>(run.view);
    switch (byte & 7) {
        case OP_COMPLETE_REQUESTED:
            browser.page = arg;
            step(browser, run, browser_event::document_complete, browser.requested);
            break;
        case OP_COMPLETE_OTHER:
            browser.page = arg >> 2;
            step(browser, run, browser_event::document_complete,
                 s.addresses.empty() ? std::string() : s.addresses[arg % s.addresses.size()]);
            break;
        case OP_CHANGED:
            if (arg & 1) browser.page = arg >> 1;
            step(browser, run, browser_event::status_text_changed, std::string());
            break;
        case OP_COMPLETE_SPECIAL: {
            std::string address = (arg & 1) ? std::string(REDIRECT) + "?url=x" : BLANK_PAGE;
            for (size_t i = 0; i < address.size() && (arg & 2); i += 2)
                address[i] = static_cast<char>(toupper(static_cast<unsigned char>(address[i])));
            step(browser, run, browser_event::document_complete, address);
            break;
        }
        case OP_WINDOW:
            if (!browser.depth) {
                browser.exists = arg & 1;
                browser.visible = browser.exists && (arg & 2);
            }
            browser.element_fails = arg & 4;
            browser.body_fails = arg & 8;
            browser.address_fails = arg & 16;
            break;
        case OP_CLOCK:
            s.now += static_cast<long long>(arg) * CLOCK_STEP_MS;
            break;
        case OP_CLOSE:
            if (nested) browser.closed = true;
            break;
        case OP_START:
            if (nested || run.harvest->browser.active()) break;
            ++s.starts;
            run.harvest->browser.async_mode = false;
            harvest_browser_start(s.addresses.empty() ? DEFAULT_CATEGORY : s.addresses[0], run);
            FUZZ_CHECK(run.harvest->browser.active());
            break;
    }
    check_walk(run, view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz_user();
        set_run_fault_reporter(refused_move);
        app_settings values = settings_defaults();
        values.REDIRECT_PAGE = REDIRECT;
        settings_set(values);
        return true;
    }();
    (void)ready;
    std::vector<std::string> parts = fuzz_parts(data, size, FIRST_PAGE_PART + FUZZ_PAGES);
    session s;
    current = &s;
    const std::string rules_text = fuzz_text(parts[0]);
    harvest_rules rules;
    parse_harvest_rules(rules_text.c_str(), &rules);

    std::string category = fuzz_text(parts[1]);
    if (category.empty()) category = DEFAULT_CATEGORY;
    s.addresses.push_back(category);
    const std::string others = fuzz_text(parts[2]);
    for (size_t at = 0; at < others.size();) {
        size_t end = others.find('\n', at);
        if (end == std::string::npos) end = others.size();
        s.addresses.push_back(others.substr(at, end - at));
        at = end + 1;
    }
    s.script = parts[3].substr(0, FUZZ_SCRIPT_MAX);
    for (size_t i = FIRST_PAGE_PART; i < parts.size(); ++i) {
        s.all_text += parts[i];
        s.all_text += '\n';
        if (!parts[i].empty()) s.pages.push_back(parts[i]);
    }

    category_harvest harvest;
    box_view view;
    fuzz_browser browser;
    browser_harvest run{&rules, &harvest, &view, &browser};
    run.now_ms = fuzz_now_ms;
    browser.run = &run;

    ++s.starts;
    harvest_browser_start(category, run);
    FUZZ_CHECK(harvest.browser.active());
    while (s.next_op < s.script.size()) play(browser, run, false);
    current = nullptr;
    return 0;
}
