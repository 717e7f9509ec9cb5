// A front end for work done ahead of its turn: it holds the log lines, the boxes and the end of
// the process that the work reports, and passes them to the real front end, in order, when the
// worker reaches that work. Everything else goes to the real front end at once.
#pragma once

#include <string>
#include <vector>

#include "common/windowless_frontend.h"

class held_reports : public windowless_frontend {
  public:
    explicit held_reports(frontend* real) : real_(real) {}

    // Held. A held box answers OK: only notices may be held.
    void status_log(const char* text) override;
    int message_box(box_owner owner, const char* title, box_icon icon, box_buttons buttons,
                    const char* text) override;
    void end_process(int exit_code) override;

    // Passed on.
    void list_append_row(item_row* row) override { real_->list_append_row(row); }
    int list_row_count() override { return real_->list_row_count(); }
    item_row* list_row_at(int index) override { return real_->list_row_at(index); }
    int get_check(control_id id) override { return real_->get_check(id); }
    int show_save_dialog(const char* title, const char* filter_text, const char* pattern,
                         char* path, int path_size, char* folder, int folder_size) override {
        return real_->show_save_dialog(title, filter_text, pattern, path, path_size, folder,
                                       folder_size);
    }

    // Passes the held reports to the real front end in the order they came, and forgets them.
    void replay();

  private:
    enum class kind { log, box, end };
    struct report {
        kind what = kind::log;
        std::string title, text;  // GBK
        box_owner owner = box_owner::none;
        box_icon icon = box_icon::information;
        box_buttons buttons = box_buttons::ok;
        int exit_code = 0;
    };
    frontend* real_;
    std::vector<report> held_;
};
