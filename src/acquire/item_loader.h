// The item loading worker: turns a list of item ids into rows of the item list and stored items,
// on its own thread or the caller's. It reaches the user only through the ports of its job.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquire/load_pace.h"
#include "common/ports.h"

class item_list;
class item_source;
class store;
struct load_run;

// Bytes of an unusable reply shown in the log.
inline constexpr int ITEM_REPLY_EXCERPT = 256;
// Records of a load from saved pages stored in one transaction at most, as a package's items
// are: what a kill costs is loaded again on the next run.
inline constexpr size_t LOAD_STORE_BATCH = 256;

// Replaces the sleep used for the pace (tests); null restores the real sleep.
void item_loader_set_sleep(void (*sleep_ms)(int milliseconds));
// Replaces the clock the pace estimate reads, in milliseconds from any fixed point (tests); null
// restores the steady clock.
void item_loader_set_clock(int64_t (*now_ms)());

// How a load ended.
enum class load_end {
    done,     // every id handled
    stopped,  // the stop button, or Cancel in a question
    fatal,    // an item could not be stored: the program cannot go on (`fatal_text` says why)
};

struct load_result {
    load_end end = load_end::done;
    int asked = 0;                    // ids in the job
    std::vector<std::string> failed;  // ids that could not be loaded (skipped, not found)
    std::string fatal_text;           // GBK, the error box's text when `end` is fatal
};

// One load: the ids, where they go, and who hears of it. The list, the store and the run are the
// workspace's and outlive the load; the ports outlive it too.
struct load_job {
    std::vector<std::string> ids;  // in order; one already listed is passed over
    item_list* list = nullptr;
    store* items = nullptr;
    load_run* run = nullptr;
    log_port* log = nullptr;
    prompt_port* prompt = nullptr;  // the questions about items that could not be loaded
    progress_port* progress = nullptr;
    run_port* runs = nullptr;  // told when the load starts and ends (may be null)
    // Called last, on the loading thread, with the result; the run is idle again by then. The
    // one who hears it may free what the job pointed to. May be empty.
    std::function<void(const load_result&)> on_end;
    // Where the records come from (outlives the load); null: the vendor's item-data service.
    item_source* source = nullptr;
};

// The whole load on the calling thread. `job.run` is started here unless it already runs (a stop
// requested meanwhile stands) and is idle when this returns.
load_result item_loader_run(load_job job);
// Starts the load on a thread of its own. The run is started before the thread exists, so that
// the dialog's button already acts as the stop button. 1 when the thread runs; 0 when the run
// was not idle (nothing changed); -1 when the thread could not be started (the run is idle again:
// a failure the program cannot pass).
[[nodiscard]] int item_loader_start(load_job job);
