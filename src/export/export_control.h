// One export's state, owned by whoever starts the export (the main window, the command line, a
// test) and lent to the package worker and the threads that work ahead of it: the state machine,
// the answers of a stop ("write on stop", "exit after stop") and the gate at which the worker and
// those threads are held while the export is paused or its stop question is open, so that a held
// export issues no download and no cache update until it is let go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "common/run_machine.h"

// `asking`: the stop question is open over a running export; the export is held as when paused,
// so that the work does not finish behind the question.
enum class export_state { idle = 0, running = 1, paused = 2, stopping = 3, asking = 4 };

inline constexpr const char* EXPORT_STATE_NAMES[] = {"idle", "running", "paused", "stopping",
                                                     "asking"};

// Every move an export may make; any other is a fault.
inline constexpr run_move<export_state> EXPORT_MOVES[] = {
    {export_state::idle, export_state::running},      // the folders exist: the items are next
    {export_state::running, export_state::paused},    // "暂停"
    {export_state::paused, export_state::running},    // "继续"
    {export_state::running, export_state::asking},    // the stop question opens
    {export_state::asking, export_state::running},    // ... and is cancelled
    {export_state::asking, export_state::stopping},   // ... and is answered Yes or No
    {export_state::paused, export_state::stopping},   // answered while paused, or a fatal fetch
    {export_state::running, export_state::stopping},  // a fatal fetch, or a stop without question
    {export_state::running, export_state::idle},      // the end of the run: completed,
    {export_state::paused, export_state::idle},       // or a fatal end wherever it stood,
    {export_state::asking, export_state::idle},       // or a fatal end behind the question,
    {export_state::stopping, export_state::idle},     // or stopped
};

class export_control {
  public:
    export_control() = default;
    export_control(const export_control&) = delete;
    export_control& operator=(const export_control&) = delete;

    export_state state() const { return machine_.state(); }
    const run_machine<export_state>& machine() const { return machine_; }

    // The command side. Each returns whether it moved the export.
    // idle → running, with both answers cleared.
    bool start();
    // running → paused; paused → running (the held threads let go).
    bool pause();
    bool resume();
    // running → asking before the stop question; asking → running when it is cancelled.
    bool hold_for_question();
    bool release_question();
    // running, asking or paused → stopping, the held threads let go. False when the export is
    // stopping already or has ended.
    bool stop();
    // Any → idle at the end of the run.
    void end();

    // The answers a stop leaves for the worker: write the finished items; end the process after.
    void set_write_on_stop(bool write) { write_on_stop_ = write; }
    bool write_on_stop() const { return write_on_stop_; }
    void set_exit_after_stop() { exit_after_stop_ = true; }
    bool exit_after_stop() const { return exit_after_stop_; }
    // The package file is being written: the export can no longer be paused or stopped.
    void set_writing(bool writing) { writing_ = writing; }
    bool writing() const { return writing_; }

    // The worker side: returns at once unless the export is held; then waits until it is not.
    void wait();
    // Long work of the worker asks here between steps: waits while held; 0 when the export is
    // stopping (the work in hand is then abandoned), else 1.
    int go_on();
    // The threads working ahead of the worker: as wait, counted apart, and let go too when
    // `released` is set (followed by open_gate).
    void hold_pool(const std::atomic<bool>& released);
    // Wakes whatever waits at the gate to look at the state again.
    void open_gate();
    // 1 while the worker waits at the gate; the number of pool threads held there (tests).
    int holding() const;
    int pool_holding() const;

  private:
    bool held() const;
    bool move(export_state from, export_state to);
    void hold(int& counter, const std::atomic<bool>* released);

    run_machine<export_state> machine_{"export", EXPORT_MOVES, EXPORT_STATE_NAMES,
                                       export_state::idle};
    std::atomic<bool> write_on_stop_{false};
    std::atomic<bool> writing_{false};
    std::atomic<bool> exit_after_stop_{false};
    mutable std::mutex gate_lock_;
    std::condition_variable gate_changed_;
    int worker_held_ = 0;
    int pool_held_ = 0;
};
