#include "common/run_machine.h"

#include <cassert>
#include <cstdio>

namespace {

void print_fault(const char* machine, const char* from, const char* to) {
    fprintf(stderr, "run state: %s: the move %s -> %s is not allowed\n", machine, from, to);
    assert(!"a run moved to a state its table does not allow");
}

// Set before the runs it watches start (tests), so the threads that report see it.
run_fault_reporter g_reporter = print_fault;

}  // namespace

void set_run_fault_reporter(run_fault_reporter reporter) {
    g_reporter = reporter ? reporter : print_fault;
}

void report_run_fault(const char* machine, const char* from, const char* to) {
    g_reporter(machine, from, to);
}
