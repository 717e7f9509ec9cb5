// Refused moves of the runs' state machines, recorded instead of failing an assertion: a test
// that installs the recorder checks that its runs made none (or the ones it provoked).
#pragma once

#include <string>
#include <vector>

// Installs the recorder for its lifetime, starting with no faults; the default afterwards.
struct run_fault_recorder {
    run_fault_recorder();
    ~run_fault_recorder();
    run_fault_recorder(const run_fault_recorder&) = delete;
    run_fault_recorder& operator=(const run_fault_recorder&) = delete;

    // "machine: from -> to" per refused move, in order.
    std::vector<std::string> faults() const;
};
