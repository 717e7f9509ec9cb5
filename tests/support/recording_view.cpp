/*
 * Keeps the latest state of the harvest window in plain fields and counts the calls, without a
 * lock.
 */
#include "support/recording_view.h"

void recording_view::clear_result() {
    box.clear();
    clears++;
}

void recording_view::append_result_line(const char* text) {
    box.emplace_back(text);
    // Clearing empties the box but not this list, so lines from before a clear can still be
    // checked.
    appended.emplace_back(text);
}

void recording_view::set_count_label(const char* text) {
    count_label = text;
}

void recording_view::enable_add_button(bool enabled) {
    add_enabled = enabled;
}

bool recording_view::login_option_shown() {
    return login_shown;
}

void recording_view::show_result(const category_harvest& harvest) {
    results_shown++;
    // Counts first, then lets the base class do its own showing.
    harvest_view::show_result(harvest);
}
