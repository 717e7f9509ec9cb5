/*
 * Parks the worker on a condition variable for as long as the shared export state reads paused;
 * the mutex guards the holding flag and orders wake-ups.
 */
#include "export/package_gate.h"

#include <condition_variable>
#include <mutex>

#include "common/shared_state.h"

namespace {
std::mutex gate_lock;
std::condition_variable gate_changed;
int holding = 0;
}  // namespace

void package_gate_wait() {
    std::unique_lock<std::mutex> hold(gate_lock);
    holding = 1;
    gate_changed.wait(hold, [] { return package_worker_state.load() != export_state::paused; });
    holding = 0;
}

int package_gate_go_on() {
    package_gate_wait();
    // A stop given during a pause also ends the wait, so the state is read afresh.
    return package_worker_state.load() != export_state::stopping ? 1 : 0;
}

void package_gate_open() {
    // Taking the lock orders the state change before a waiter's next look at it.
    { std::lock_guard<std::mutex> hold(gate_lock); }
    gate_changed.notify_all();
}

int package_gate_holding() {
    std::lock_guard<std::mutex> hold(gate_lock);
    return holding;
}
