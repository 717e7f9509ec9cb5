#include "util/clock.h"

#include <atomic>

namespace {

time_t system_clock_now() {
    return time(nullptr);
}

// Read by workers and the log on any thread; set by tests.
std::atomic<time_t (*)()> clock_source{system_clock_now};

}  // namespace

time_t clock_now() {
    return clock_source.load()();
}

void clock_set_source(time_t (*source)()) {
    clock_source.store(source ? source : system_clock_now);
}
