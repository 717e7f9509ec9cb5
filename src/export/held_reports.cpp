/*
 * Queues log lines, boxes and process ends as reports, copying their texts so that the caller's
 * need not outlive the call. replay then issues them to the real front end in order.
 */
#include "export/held_reports.h"

#include <utility>

void held_reports::status_log(const char* text) {
    report r;
    r.what = kind::log;
    r.text = text ? text : "";
    held_.push_back(std::move(r));
}

int held_reports::message_box(box_owner owner, const char* title, box_icon icon,
                              box_buttons buttons, const char* text) {
    report r;
    r.what = kind::box;
    r.title = title ? title : "";
    r.text = text ? text : "";
    r.owner = owner;
    r.icon = icon;
    r.buttons = buttons;
    held_.push_back(std::move(r));
    // The work goes on with this answer at once; what the user presses during replay is dropped.
    return ANSWER_OK;
}

void held_reports::end_process(int exit_code) {
    report r;
    r.what = kind::end;
    r.exit_code = exit_code;
    held_.push_back(r);
}

void held_reports::replay() {
    std::vector<report> reports;
    // Emptying the queue first means a second replay repeats nothing.
    reports.swap(held_);
    for (const report& r : reports) {
        switch (r.what) {
            case kind::log:
                real_->status_log(r.text.c_str());
                break;
            case kind::box:
                real_->message_box(r.owner, r.title.c_str(), r.icon, r.buttons, r.text.c_str());
                break;
            case kind::end:
                real_->end_process(r.exit_code);
                break;
        }
    }
}
