// A front end without windows: the calls that only draw (status bar, progress bar, buttons,
// title, browser, file manager) do nothing. The command-line and benchmark front ends build on it.
#pragma once

#include "common/frontend.h"

struct windowless_frontend : frontend {
    int list_first_selected() override { return -1; }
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
