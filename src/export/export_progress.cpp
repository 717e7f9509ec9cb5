/*
 * Turns the worker's steps through the items into a pace text and bar positions. After start, each
 * item goes through reach, then pictures, then finished; position_ carries the item in hand
 * between these calls, and show is the single way to move the bar.
 */
#include "export/export_progress.h"

#include <chrono>

#include "acquire/load_pace.h"
#include "common/ports.h"

namespace {

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

export_progress::export_progress(progress_port* port, int total, int64_t (*now_ms)())
    : port_(port), total_(total), now_ms_(now_ms ? now_ms : steady_ms) {}

void export_progress::start() {
    started_ = now_ms_();
    port_->set_range(0, total_ * EXPORT_PROGRESS_STEPS);
    show(0);
}

void export_progress::reach(int position) {
    position_ = position;
    const int before = position - 1;
    // An export has no pause between items: the items so far alone say what the rest takes.
    const int64_t remaining = load_remaining_ms(before, total_, now_ms_() - started_, 0);
    port_->set_status(status_part::pace, run_pace_text("正在导出 ", position, total_, remaining));
    show(before * EXPORT_PROGRESS_STEPS);
}

void export_progress::pictures(int stored, int count) {
    if (position_ < 1 || count <= 0) return;
    // Widened to 64 bits so the product cannot overflow. In item 2, 3 of 7 pictures give 300 / 7 =
    // 42, and the bar stands at 142.
    const int within =
        static_cast<int>(static_cast<int64_t>(stored) * EXPORT_PROGRESS_STEPS / count);
    show((position_ - 1) * EXPORT_PROGRESS_STEPS + within);
}

void export_progress::finished() {
    if (position_ >= 1) show(position_ * EXPORT_PROGRESS_STEPS);
}

void export_progress::end() {
    port_->set_status(status_part::pace, "");
    show(0);
}

void export_progress::show(int position_units) {
    // Repeated positions are not sent again; shown_ begins at -1, so the first 0 gets through.
    if (position_units == shown_) return;
    shown_ = position_units;
    port_->set_pos(position_units);
}
