// A front end without windows: the calls that only draw (status bar, progress bar, buttons,
// title, browser, file manager) do nothing. The command-line and benchmark front ends build on it.
#pragma once

#include <vector>

#include "common/frontend.h"
#include "common/item_row.h"

struct windowless_frontend : frontend {
    void list_set_status(int, const char*) override {}
    void list_ensure_visible(int) override {}
    void set_status_text(int, const char*) override {}
    void show_row_count() override {}
    void update_main_controls() override {}
    void progress_set_range(int, int) override {}
    void progress_set_pos(int) override {}
    void control_show(control_id, bool) override {}
    void control_enable(control_id, bool) override {}
    void control_set_text(control_id, const char*) override {}
    void set_window_title(const char*) override {}
    void open_web_page(const char*) override {}
    void show_in_file_manager(const char*) override {}
    void notify_loader_end(box_owner, int) override {}
};

// A windowless front end whose item list is a plain vector of the rows it owns.
struct listed_frontend : windowless_frontend {
    std::vector<item_row*> rows;  // owned

    ~listed_frontend() override {
        for (item_row* row : rows) item_row_free(row);
    }
    void list_append_row(item_row* row) override { rows.push_back(row); }
    int list_row_count() override { return static_cast<int>(rows.size()); }
    item_row* list_row_at(int index) override {
        return index >= 0 && index < list_row_count() ? rows[index] : nullptr;
    }
};
