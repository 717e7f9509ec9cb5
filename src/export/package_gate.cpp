#include "export/package_gate.h"

#include <condition_variable>
#include <mutex>

#include "common/shared_state.h"

namespace {
std::mutex gate_lock;
std::condition_variable gate_changed;
int worker_held = 0;
int pool_held = 0;

void hold(int& counter, const std::atomic<bool>* released) {
    std::unique_lock<std::mutex> lock(gate_lock);
    counter++;
    gate_changed.wait(lock, [released] {
        return package_worker_state.load() != export_state::paused || (released && *released);
    });
    counter--;
}
}  // namespace

void package_gate_wait() {
    hold(worker_held, nullptr);
}

int package_gate_go_on() {
    package_gate_wait();
    return package_worker_state.load() != export_state::stopping ? 1 : 0;
}

void package_gate_hold_pool(const std::atomic<bool>& released) {
    hold(pool_held, &released);
}

void package_gate_open() {
    // Taking the lock orders the state change before a waiter's next look at it.
    { std::lock_guard<std::mutex> lock(gate_lock); }
    gate_changed.notify_all();
}

int package_gate_holding() {
    std::lock_guard<std::mutex> lock(gate_lock);
    return worker_held > 0 ? 1 : 0;
}

int package_gate_pool_holding() {
    std::lock_guard<std::mutex> lock(gate_lock);
    return pool_held;
}
