/*
 * Hands out byte shares first come, first served: take draws a ticket and sleeps until it is
 * served and its bytes fit, while give_back and set_capacity wake the sleepers to check again.
 */
#include "util/memory_budget.h"

#include <algorithm>

memory_budget::memory_budget(uint64_t capacity) : capacity_(std::max<uint64_t>(capacity, 1)) {}

uint64_t memory_budget::take(uint64_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t ticket = next_ticket_++;
    uint64_t wanted = 0;
    turn_.wait(hold, [&] {
        if (ticket != serving_) return false;
        // Worked out at each wake-up, as the capacity may have changed: 50 bytes asked of 30 wait
        // until taken_ is 0, then take 30.
        wanted = std::min(bytes, capacity_);
        return taken_ + wanted <= capacity_;
    });
    taken_ += wanted;
    serving_++;
    turn_.notify_all();  // the next in turn may fit too
    return wanted;
}

void memory_budget::give_back(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Clamped so that giving back too much leaves 0 instead of wrapping around.
        taken_ -= std::min(bytes, taken_);
    }
    turn_.notify_all();
}

void memory_budget::set_capacity(uint64_t capacity) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        capacity_ = std::max<uint64_t>(capacity, 1);
    }
    turn_.notify_all();
}

uint64_t memory_budget::capacity() const {
    std::lock_guard<std::mutex> hold(lock_);
    return capacity_;
}

uint64_t memory_budget::taken() const {
    std::lock_guard<std::mutex> hold(lock_);
    return taken_;
}

uint64_t memory_budget::waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return next_ticket_ - serving_;
}
