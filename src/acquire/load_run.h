// One run of the item loading worker: owned by whoever starts it (the Add Items dialog, the Add
// Category dialog, the command line) and lent to the worker, which reads it before each item.
#pragma once

#include "common/run_machine.h"

enum class load_state { idle = 0, running = 1, stop_requested = 2 };

inline constexpr const char* LOAD_STATE_NAMES[] = {"idle", "running", "stop_requested"};

// Every move a load may make; any other is a fault.
inline constexpr run_move<load_state> LOAD_MOVES[] = {
    {load_state::idle, load_state::running},            // a run starts
    {load_state::running, load_state::stop_requested},  // the stop button, or Cancel in a question
    {load_state::running, load_state::idle},            // every id handled
    {load_state::stop_requested, load_state::idle},     // ended after a stop
};

struct load_run {
    run_machine<load_state> machine{"item load", LOAD_MOVES, LOAD_STATE_NAMES, load_state::idle};

    load_state state() const { return machine.state(); }
    // idle → running; false when a run is under way.
    bool start() { return machine.move(load_state::idle, load_state::running); }
    // running → stop_requested: the worker ends after the item in hand. False when not running.
    bool request_stop() { return machine.move(load_state::running, load_state::stop_requested); }
    bool stop_requested() const { return state() == load_state::stop_requested; }
    // Back to idle from either active state; 1 when the run had been asked to stop, else 0.
    int end() {
        for (;;) {
            const load_state now = state();
            if (now == load_state::idle) return 0;
            if (machine.move(now, load_state::idle)) return now == load_state::stop_requested;
        }
    }
};

// What the one button of the Add Items and the Add Category dialogs does now for their load.
enum class load_button {
    add,   // nothing loads: the button adds
    stop,  // a load runs: the button stops it after the item in hand
    none,  // a stop is under way: the button waits
};
inline load_button load_button_action(const load_run& run) {
    switch (run.state()) {
        case load_state::idle:
            return load_button::add;
        case load_state::running:
            return load_button::stop;
        default:
            return load_button::none;
    }
}
