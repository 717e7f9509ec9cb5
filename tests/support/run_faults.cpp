/*
 * Collects refused moves in a list at file scope, because the reporter is a plain function without
 * an object. Recorders therefore share that list, and just one should live at a time.
 */
#include "support/run_faults.h"

#include <mutex>

#include "common/run_machine.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_faults;

void record(const char* machine, const char* from, const char* to) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_faults.push_back(std::string(machine) + ": " + from + " -> " + to);
}

}  // namespace

run_fault_recorder::run_fault_recorder() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Faults left by an earlier recorder are dropped before the reporter is installed.
    g_faults.clear();
    set_run_fault_reporter(record);
}

run_fault_recorder::~run_fault_recorder() {
    set_run_fault_reporter(nullptr);
}

std::vector<std::string> run_fault_recorder::faults() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_faults;
}
