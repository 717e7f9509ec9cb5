// The Add Items dialog's decisions, kept apart from its widgets: what a pasted text gives.
#pragma once

#include <string>
#include <vector>

// Most ids one add may queue; a text with more is refused as a whole.
inline constexpr int ADD_ITEMS_LIMIT = 1000;

enum class add_items_outcome {
    ids,             // the text gave ids to load
    empty_text,      // nothing but white space
    no_address,      // no item address recognised
    too_many,        // more than ADD_ITEMS_LIMIT distinct ids
    pattern_failed,  // the address pattern could not run: nothing is queued, nothing shown
};

// Trims the text (GBK) and recognises the ids. For `ids`, *out holds them in order of first
// appearance; otherwise it is empty.
add_items_outcome add_items_collect(const std::string& text, std::vector<std::string>* out);

// The warning a refused add shows (GBK, title "提示"), or null when it shows none.
const char* add_items_warning(add_items_outcome outcome);
