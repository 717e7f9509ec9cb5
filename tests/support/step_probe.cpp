/*
 * Stands in for the system calls of a file replacement from construction to destruction. Each
 * override first asks take(), which records the step and decides whether it fails; if not, the
 * base class does the real work. One mutex guards the records and the pending failure.
 */
#include "support/step_probe.h"

#include <cerrno>

// previous_ is the last member to be initialised, so the rest of the state is ready before the
// probe is put in force.
step_probe::step_probe(bool fail, replace_step step)
    : fail_(fail), failing_(step), previous_(set_replace_steps(this)) {}

step_probe::~step_probe() {
    // Nested probes must end in reverse order of creation for this to restore the right one.
    set_replace_steps(previous_);
}

bool step_probe::take(replace_step step, const char* name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Only a write directly after a write is skipped: write, write, sync, sync is recorded as
    // "write sync sync".
    if (steps_.empty() || steps_.back() != name || step != replace_step::write)
        steps_.emplace_back(name);
    if (!fail_ || step != failing_) return true;
    // Disarmed after one use, so a retry of the same step goes through.
    fail_ = false;
    errno = EIO;
    return false;
}

ssize_t step_probe::write(int fd, const void* data, size_t size) {
    return take(replace_step::write, "write") ? replace_steps::write(fd, data, size) : -1;
}

int step_probe::sync(int fd) {
    return take(replace_step::sync, "sync") ? replace_steps::sync(fd) : -1;
}

int step_probe::rename(const char* from, const char* to) {
    {
        // This lock must be released before take() locks the same non-recursive mutex. The source
        // name is kept even when the rename is then made to fail.
        const std::lock_guard<std::mutex> lock(mutex_);
        from_.emplace_back(from);
    }
    return take(replace_step::rename, "rename") ? replace_steps::rename(from, to) : -1;
}

int step_probe::sync_folder(const char* folder) {
    return take(replace_step::sync_folder, "sync_folder") ? replace_steps::sync_folder(folder) : -1;
}

std::string step_probe::order() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& s : steps_) text += (text.empty() ? "" : " ") + s;
    return text;
}

std::vector<std::string> step_probe::renamed_from() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return from_;
}
