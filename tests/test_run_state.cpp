// The runs' state machines: each table walked (every move it holds is taken, every other refused
// as a fault), and the named commands of each run, which make only allowed moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/load_run.h"
#include "export/export_control.h"
#include "harvest/harvest_state.h"
#include "support/run_faults.h"

namespace {

// `allowed[from]` holds one character per target state: 'x' where the move is allowed.
template <class State, size_t N, size_t M>
void walk(const char* const (&names)[N], const run_move<State> (&moves)[M],
          const std::vector<std::string>& allowed) {
    ASSERT_EQ(allowed.size(), N);
    for (size_t from = 0; from < N; from++) {
        for (size_t to = 0; to < N; to++) {
            SCOPED_TRACE(std::string(names[from]) + " -> " + names[to]);
            const bool expected = allowed[from][to] == 'x';
            run_fault_recorder faults;
            run_machine<State> machine("walk", moves, names, static_cast<State>(from));
            EXPECT_EQ(machine.move(static_cast<State>(from), static_cast<State>(to)), expected);
            EXPECT_EQ(machine.state(), static_cast<State>(expected ? to : from));
            const std::vector<std::string> none,
                one{std::string("walk: ") + names[from] + " -> " + names[to]};
            EXPECT_EQ(faults.faults(), expected ? none : one);
        }
    }
}

TEST(run_state, every_table_allows_its_moves_and_refuses_the_others) {
    {
        SCOPED_TRACE("item load");
        //                                         idle, running, stop_requested
        walk(LOAD_STATE_NAMES, LOAD_MOVES, {".x.", "x.x", "x.."});
    }
    {
        SCOPED_TRACE("export");
        //                                  idle, running, paused, stopping, asking
        walk(EXPORT_STATE_NAMES, EXPORT_MOVES, {".x...", "x.xxx", "xx.x.", "x....", "xx.x."});
    }
    {
        SCOPED_TRACE("browser harvest");
        //                                       idle, loading, loaded
        walk(BROWSER_PHASE_NAMES, BROWSER_MOVES, {".x.", "x.x", "xx."});
    }
}

TEST(run_state, a_move_from_a_state_the_run_has_left_is_refused_without_a_fault) {
    run_fault_recorder faults;
    export_control control;
    EXPECT_FALSE(control.resume());  // idle: nothing to resume
    EXPECT_FALSE(control.stop());    // an export that has not started
    ASSERT_TRUE(control.start());
    EXPECT_FALSE(control.start());
    EXPECT_FALSE(control.resume());
    EXPECT_FALSE(control.release_question());
    ASSERT_TRUE(control.pause());
    EXPECT_FALSE(control.hold_for_question());  // paused: held already
    EXPECT_FALSE(control.pause());
    ASSERT_TRUE(control.stop());
    EXPECT_EQ(control.state(), export_state::stopping);
    EXPECT_FALSE(control.stop());
    EXPECT_FALSE(control.resume());
    control.end();
    EXPECT_EQ(control.state(), export_state::idle);
    control.end();

    load_run load;
    EXPECT_FALSE(load.request_stop());
    EXPECT_EQ(load.end(), 0);
    ASSERT_TRUE(load.start());
    EXPECT_FALSE(load.start());
    ASSERT_TRUE(load.request_stop());
    EXPECT_FALSE(load.request_stop());
    EXPECT_EQ(load.end(), 1);
    EXPECT_EQ(load.state(), load_state::idle);

    browser_walk walk;
    walk.document_completed();  // no harvest: ignored
    walk.next_page();
    EXPECT_FALSE(walk.active());
    walk.end();
    EXPECT_EQ(faults.faults(), std::vector<std::string>{});
}

TEST(run_state, a_start_clears_the_answers_of_the_last_stop_and_each_run_has_its_own) {
    export_control first, second;
    ASSERT_TRUE(first.start());
    first.set_write_on_stop(true);
    first.set_exit_after_stop();
    ASSERT_TRUE(first.stop());
    EXPECT_EQ(second.state(), export_state::idle);
    EXPECT_FALSE(second.write_on_stop());
    first.end();
    ASSERT_TRUE(first.start());
    EXPECT_FALSE(first.write_on_stop());
    EXPECT_FALSE(first.exit_after_stop());
    first.end();
}

TEST(run_state, the_default_report_names_the_machine_and_both_states) {
    // Straight to a state the table does not lead to from idle. Debug builds stop here.
#ifdef NDEBUG
    testing::internal::CaptureStderr();
    run_machine<export_state> machine("export", EXPORT_MOVES, EXPORT_STATE_NAMES,
                                      export_state::idle);
    EXPECT_FALSE(machine.move(export_state::idle, export_state::paused));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "run state: export: the move idle -> paused is not allowed\n");
#else
    EXPECT_DEATH(
        {
            run_machine<export_state> machine("export", EXPORT_MOVES, EXPORT_STATE_NAMES,
                                              export_state::idle);
            (void)machine.move(export_state::idle, export_state::paused);
        },
        "the move idle -> paused is not allowed");
#endif
}

}  // namespace
