// The state of the Add Category dialog's harvest, and the view through which both harvesting
// paths report: the dialog's result box, count label and add button, or the command line.
#pragma once

#include <string>

#include "common/run_machine.h"
#include "harvest/harvested_ids.h"

struct category_harvest;

// Most pages of one category, on either path; a larger count is taken for a broken page, not
// read.
inline constexpr int HARVEST_PAGE_LIMIT = 1000;
// The longest a category harvest may take from its start, on either path; past it the harvest
// stops with harvest_deadline_line. Callers may pass another value (tests).
inline constexpr long long HARVEST_DEADLINE_MS = 30LL * 60 * 1000;

// Texts are GBK.
struct harvest_view {
    virtual ~harvest_view() = default;
    // Empties the result box.
    virtual void clear_result() = 0;
    // Appends the text and a line break to the result box and scrolls to its end.
    virtual void append_result_line(const char* text) = 0;
    virtual void set_count_label(const char* text) = 0;
    virtual void enable_add_button(bool enabled) = 0;
    // Whether the login check box is shown (it adds a hint to the no-items line).
    virtual bool login_option_shown() = 0;
    // The harvest is complete with its ids in `harvest`: show_harvest_result unless the view
    // presents results its own way.
    virtual void show_result(const category_harvest& harvest);
    // The browser path has ended in a way that gives the controls back: arrow cursor, harvest
    // button and login check box enabled, the login button as the check box says.
    virtual void restore_harvest_controls() {}
};

// Where a browser harvest stands. `loading`: the browser was sent to a page and no document has
// completed since, so changes of the page are not examined yet; `loaded`: a document completed
// since the last navigation, and its changes are examined too.
enum class browser_phase { idle = 0, loading = 1, loaded = 2 };

inline constexpr const char* BROWSER_PHASE_NAMES[] = {"idle", "loading", "loaded"};

// Every move a browser harvest may make; any other is a fault.
inline constexpr run_move<browser_phase> BROWSER_MOVES[] = {
    {browser_phase::idle, browser_phase::loading},    // a harvest starts
    {browser_phase::loaded, browser_phase::loading},  // the next page, or the list's own address
    {browser_phase::loading, browser_phase::loaded},  // a document completed
    {browser_phase::loading, browser_phase::idle},    // the harvest ended: with its result, an
    {browser_phase::loaded, browser_phase::idle},     // error, a cancel or given up
};

// The browser path's state of one harvest.
struct browser_walk {
    run_machine<browser_phase> phase{"browser harvest", BROWSER_MOVES, BROWSER_PHASE_NAMES,
                                     browser_phase::idle};
    bool async_mode = false;  // the list is read from an asynchronous address's body
    int page_count = -1;      // pages of the category, -1 until read
    int current_page = -1;    // page requested last, -1 before the first
    int pages_done = 0;       // pages whose items were taken
    std::string last_document_address;
    std::string match_base;   // cleaned start address cut at its last "?"
    std::string paging_base;  // cleaned start address; page parameters are appended to it
    // How far the harvest has come, for the limits that end a harvest going nowhere: pages
    // taken so far (only ever counts up, across harvests), harvest pages loaded since the last
    // one was taken (or the user had the window), and the start of the harvest (ms).
    int progress = 0;
    int loads_since_progress = 0;
    long long started_ms = 0;

    // A browser harvest is in progress.
    bool active() const { return phase.state() != browser_phase::idle; }
    // A document completed since the last page navigation.
    bool document_seen() const { return phase.state() == browser_phase::loaded; }
    // The page counters back to a harvest's start.
    void restart_counters();
    // The browser is being sent to another page of a running harvest: loaded → loading.
    void next_page();
    // A document completed: loading → loaded (already loaded: stays).
    void document_completed();
    // Ends the harvest, whatever its phase.
    void end();
};

// One per dialog, living as long as it.
struct category_harvest {
    harvested_ids ids;     // `harvested_ids`: cleared at the start of every harvest
    bool is_mall = false;  // selects the mall's half of the rules and its item host
    browser_walk browser;  // the browser path's state
};

// The harvest part of a dialog reset: no browser harvest, its counters back.
void category_harvest_reset(category_harvest* harvest);

// Empties the result box, appends the item page address of every id in order (the mall's item
// host for a mall category), sets the count label to "共 %d 个宝贝" and enables the add button
// exactly when there is an id.
void show_harvest_result(const category_harvest& harvest, harvest_view* view);

// The first step of either path: an empty id list and result box, no count, the add button off,
// and the line "批量获取宝贝地址...".
void harvest_begin(category_harvest* harvest, harvest_view* view);

// Result-box lines both paths write (GBK).
std::string harvest_pages_line(int count);           // "共 N 页。" and reading page 1
std::string harvest_reading_line(int page);          // "正在读取第 N 页..."
std::string harvest_too_many_items_line();           // the id limit reached
std::string harvest_too_many_pages_line(int count);  // the page limit passed
// "3 秒", "30 分钟": a limit as the user reads it (GBK).
std::string harvest_duration_text(long long ms);
std::string harvest_deadline_line(long long deadline_ms);  // the harvest's time is up
