/*
 * Moves one export between its states and holds threads while it is paused or asking. Every
 * command goes through move, which opens the gate after a successful change; the worker and the
 * pool threads block in hold until the state lets them pass. The two counters are guarded by
 * gate_lock_, the answers of a stop are atomics read without it.
 */
#include "export/export_control.h"

bool export_control::move(export_state from, export_state to) {
    if (!machine_.move(from, to)) return false;
    // A move away from a held state lets the waiters go; taking the lock orders the change
    // before a waiter's next look at it.
    open_gate();
    return true;
}

bool export_control::start() {
    write_on_stop_ = false;
    writing_ = false;
    exit_after_stop_ = false;
    return move(export_state::idle, export_state::running);
}

bool export_control::pause() {
    return move(export_state::running, export_state::paused);
}

bool export_control::resume() {
    return move(export_state::paused, export_state::running);
}

bool export_control::hold_for_question() {
    return move(export_state::running, export_state::asking);
}

bool export_control::release_question() {
    return move(export_state::asking, export_state::running);
}

bool export_control::stop() {
    for (export_state from : {export_state::running, export_state::asking, export_state::paused})
        if (move(from, export_state::stopping)) return true;
    return false;
}

void export_control::end() {
    // Another thread may change the state between the read and the move, which then fails; the
    // loop reads it again.
    for (;;) {
        const export_state now = state();
        if (now == export_state::idle || move(now, export_state::idle)) return;
    }
}

bool export_control::held() const {
    const export_state now = state();
    return now == export_state::paused || now == export_state::asking;
}

void export_control::hold(int& counter, const std::atomic<bool>* released) {
    std::unique_lock<std::mutex> lock(gate_lock_);
    counter++;
    // The wait gives up the lock while blocked, so holding() and pool_holding() can read the
    // raised counter meanwhile. The condition is tested before the first wait and after each wake.
    gate_changed_.wait(lock, [&] { return !held() || (released && *released); });
    counter--;
}

void export_control::wait() {
    hold(worker_held_, nullptr);
}

int export_control::go_on() {
    wait();
    return state() != export_state::stopping ? 1 : 0;
}

void export_control::hold_pool(const std::atomic<bool>& released) {
    hold(pool_held_, &released);
}

void export_control::open_gate() {
    { std::lock_guard<std::mutex> lock(gate_lock_); }
    gate_changed_.notify_all();
}

int export_control::holding() const {
    std::lock_guard<std::mutex> lock(gate_lock_);
    return worker_held_ > 0 ? 1 : 0;
}

int export_control::pool_holding() const {
    std::lock_guard<std::mutex> lock(gate_lock_);
    return pool_held_;
}
