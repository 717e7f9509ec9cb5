// A harvest view for tests: keeps the result box as lines, the count label and the add button.
#pragma once

#include <string>
#include <vector>

#include "harvest/harvest_state.h"

struct recording_view : harvest_view {
    std::vector<std::string> box;       // the result box now, one entry per appended text (GBK)
    std::vector<std::string> appended;  // every text ever appended, clearing or not
    std::string count_label;
    bool add_enabled = true;
    bool login_shown = true;  // the answer to login_option_shown
    int clears = 0;
    int results_shown = 0;

    void clear_result() override;
    void append_result_line(const char* text) override;
    void set_count_label(const char* text) override;
    void enable_add_button(bool enabled) override;
    bool login_option_shown() override;
    void show_result(const category_harvest& harvest) override;
};
