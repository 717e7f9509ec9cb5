// The item loading worker: turns a list of item ids into item list rows, on its own thread.
// It reaches the user only through the front end (app_frontend()).
#pragma once

#include <cstdint>

#include "common/frontend.h"

struct load_run;
struct ptr_array;

// Pace after every item that needed a request (or was skipped), by batch size.
inline constexpr int ITEM_PACE_FREE_COUNT = 300;   // up to this many ids: no pause
inline constexpr int ITEM_PACE_SHORT_COUNT = 500;  // up to this many: the short pause
inline constexpr int ITEM_PACE_SHORT_MS = 200;
inline constexpr int ITEM_PACE_LONG_MS = 300;
// Bytes of an unusable reply shown in the log.
inline constexpr int ITEM_REPLY_EXCERPT = 256;

// The pause in milliseconds after each item of a batch of n ids (0: none).
int item_loader_pace(int n);

// Replaces the sleep used for the pace (tests); null restores the real sleep.
void item_loader_set_sleep(void (*sleep_ms)(int milliseconds));
// Replaces the clock the pace estimate reads, in milliseconds from any fixed point (tests); null
// restores the steady clock.
void item_loader_set_clock(int64_t (*now_ms)());

// Starts the worker thread with `ids` (heap texts) on `run`, which belongs to the caller and must
// outlive the thread (it is idle again just before the end notification). Takes ownership of
// `ids`: the list and its texts are freed when the run ends, or at once when the thread cannot
// be started. `owner` is the dialog that receives the questions and the end notification.
// Returns 1 when the thread runs, 0 when it could not be started or `run` was not idle (the run
// is then as it was).
[[nodiscard]] int item_loader_start(ptr_array* ids, box_owner owner, load_run* run);

// The worker's whole run on the calling thread (used by the thread, the command line and tests).
// Takes ownership of `ids` as item_loader_start does; `run` is started here unless it already
// runs (a stop requested meanwhile stands) and is idle when this returns.
void item_loader_run(ptr_array* ids, box_owner owner, load_run* run);
