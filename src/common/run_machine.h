// The state machine of one run (an item load, an export, a browser harvest): the run's states and
// the moves allowed between them are one table beside the run's own type; every change of state
// goes through move(), which refuses a move the table does not hold. The state is an atomic, so
// that a worker reading a stop made on the GUI thread is well-defined.
#pragma once

#include <atomic>
#include <span>

// One allowed move.
template <class State>
struct run_move {
    State from;
    State to;
};

// Called when code asks for a move its table does not hold: a fault in the program, never in
// the input. The default prints the machine and both states on standard error and fails an
// assertion in debug builds; tests install a recorder. Null restores the default.
using run_fault_reporter = void (*)(const char* machine, const char* from, const char* to);
void set_run_fault_reporter(run_fault_reporter reporter);
void report_run_fault(const char* machine, const char* from, const char* to);

template <class State>
class run_machine {
  public:
    // `moves` and `names` (one per state, indexed by its value) are tables with static storage.
    run_machine(const char* name, std::span<const run_move<State>> moves,
                std::span<const char* const> names, State initial)
        : name_(name), moves_(moves), names_(names), state_(initial) {}
    run_machine(const run_machine&) = delete;
    run_machine& operator=(const run_machine&) = delete;

    State state() const { return state_.load(); }

    // Whether the table holds the move.
    bool allowed(State from, State to) const {
        for (const run_move<State>& m : moves_)
            if (m.from == from && m.to == to) return true;
        return false;
    }

    // Moves the run from `from` to `to` if it is in `from`. False when it is in another state
    // (someone moved it first: no fault), and false with the fault reported when the table has
    // no such move.
    bool move(State from, State to) {
        if (!allowed(from, to)) {
            report_run_fault(name_, name_of(from), name_of(to));
            return false;
        }
        return state_.compare_exchange_strong(from, to);
    }

    const char* name_of(State state) const {
        const auto index = static_cast<size_t>(state);
        return index < names_.size() ? names_[index] : "?";
    }

  private:
    const char* name_;
    std::span<const run_move<State>> moves_;
    std::span<const char* const> names_;
    std::atomic<State> state_;
};
