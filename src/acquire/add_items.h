// The Add Items dialog's decisions, kept apart from its widgets.
#pragma once

#include <string>

struct load_run;
struct ptr_array;

// Most ids one add may queue; a text with more is refused as a whole.
inline constexpr int ADD_ITEMS_LIMIT = 1000;

enum class add_items_outcome {
    started,      // the loader runs with the ids
    empty_text,   // nothing but white space
    no_address,   // no item address recognised
    too_many,     // more than ADD_ITEMS_LIMIT distinct ids
    not_started,  // the pattern failed (nothing queued, nothing shown) or the thread did not start
};

// The checks of an add without starting anything: trims the text (GBK) and recognises the ids.
// `started` means the ids are acceptable: *ids then holds them (caller frees with
// ptr_array_free(list, 1)); otherwise *ids is null.
add_items_outcome add_items_collect(const std::string& text, ptr_array** ids);

// The add command for the pasted text (GBK): trims it, recognises the ids and starts the item
// loading worker on `run` (the dialog's) for the Add Items dialog. A thread that cannot be
// started is fatal: the box "启动工作线程失败" over the main window and end_process(-1) through
// the front end.
add_items_outcome add_items_submit(const std::string& text, load_run* run);

// The warning a refused add shows (GBK, title "提示"), or null when it shows none.
const char* add_items_warning(add_items_outcome outcome);

// What a dialog's one button does now for its run: 1 add, 2 stop, 0 nothing (a stop is under
// way).
int add_items_button_action(const load_run& run);
// The stop command: the worker ends after the item in hand.
void add_items_request_stop(load_run* run);
// The state of a freshly opened dialog: a run left behind is ended.
void add_items_reset(load_run* run);
