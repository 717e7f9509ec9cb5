// The workspace's one answer to "may the list change now?", walked over every state its runs
// can be in, and the starts it refuses because of it. The export and load states are set on
// the workspace's own run controls; the file choice and the package import are real runs held
// at their ports.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/ports.h"
#include "model/export_options.h"
#include "store/store.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "workspace/workspace.h"

namespace {

constexpr auto WAIT_BOUND = std::chrono::seconds(10);

const list_change_kind ALL_KINDS[] = {
    list_change_kind::add,  list_change_kind::remove,      list_change_kind::order,
    list_change_kind::edit, list_change_kind::export_rows, list_change_kind::import_package};

const char* kind_name(list_change_kind kind) {
    switch (kind) {
        case list_change_kind::add:
            return "add";
        case list_change_kind::remove:
            return "remove";
        case list_change_kind::order:
            return "order";
        case list_change_kind::edit:
            return "edit";
        case list_change_kind::export_rows:
            return "export_rows";
        case list_change_kind::import_package:
            break;
    }
    return "import_package";
}

// A gate a run's port waits at until the test opens it; the test waits until a run arrives.
struct gate {
    std::mutex lock;
    std::condition_variable moved;
    bool arrived = false, open = false;

    void wait_here() {
        std::unique_lock<std::mutex> hold(lock);
        arrived = true;
        moved.notify_all();
        moved.wait(hold, [this] { return open; });
    }
    bool wait_arrival() {
        std::unique_lock<std::mutex> hold(lock);
        return moved.wait_for(hold, WAIT_BOUND, [this] { return arrived; });
    }
    void let_go() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        moved.notify_all();
    }
};

// Ports whose file choice waits at a gate before it answers with a set path.
struct held_choice_ports : recording_ports {
    gate choice;
    bool choose_save_path(const save_request& request, std::string* path,
                          std::string* folder) override {
        choice.wait_here();
        return recording_ports::choose_save_path(request, path, folder);
    }
};

struct workspace_fixture : ::testing::Test {
    temp_dir dir;
    held_choice_ports front;
    workspace space{front.all()};

    void SetUp() override { ASSERT_EQ(space.items().open(dir.path.c_str()), 1); }
    void TearDown() override {
        space.join_export();
        space.join_import();
        space.items().close();
    }

    // Every kind's answer, against the one expected for the list's edits (add, remove, order,
    // edit) and the one for the new runs (export, import).
    void expect_answers(const char* state, list_block edits, list_block runs) {
        for (list_change_kind kind : ALL_KINDS) {
            const bool is_run =
                kind == list_change_kind::export_rows || kind == list_change_kind::import_package;
            EXPECT_EQ(space.may_change(kind), is_run ? runs : edits)
                << state << ": " << kind_name(kind);
        }
    }
    // The starts of the three runs: refused (nothing started) exactly when the answer says so.
    void expect_starts_refused(const char* state) {
        EXPECT_EQ(space.start_load({"1"}, &front, {}), run_start::refused) << state;
        EXPECT_EQ(space.start_export({{}, export_options(), export_rules(), dir.file("x.csv")}, {}),
                  run_start::refused)
            << state;
        EXPECT_EQ(space.start_import(dir.file("none.csv"), {}, {}), run_start::refused) << state;
    }
};

TEST_F(workspace_fixture, every_export_state_blocks_every_change) {
    expect_answers("idle", list_block::none, list_block::none);
    EXPECT_EQ(space.phase(), export_phase::idle);

    export_control& control = space.export_control_state();
    struct step {
        const char* state;
        bool (export_control::*move)();
        export_phase phase;
    };
    const step steps[] = {
        {"running", &export_control::start, export_phase::running},
        {"paused", &export_control::pause, export_phase::paused},
        {"running again", &export_control::resume, export_phase::running},
        {"asking", &export_control::hold_for_question, export_phase::asking},
        {"stopping", &export_control::stop, export_phase::stopping},
    };
    for (const step& s : steps) {
        ASSERT_TRUE((control.*s.move)()) << s.state;
        EXPECT_EQ(space.phase(), s.phase) << s.state;
        expect_answers(s.state, list_block::export_running, list_block::export_running);
        expect_starts_refused(s.state);
    }
    control.set_writing(true);
    EXPECT_EQ(space.phase(), export_phase::writing);
    expect_answers("writing", list_block::export_running, list_block::export_running);
    control.set_writing(false);
    control.end();
    expect_answers("ended", list_block::none, list_block::none);
}

TEST_F(workspace_fixture, a_load_blocks_every_change_until_it_has_ended) {
    load_run& load = space.load();
    ASSERT_TRUE(load.start());
    expect_answers("loading", list_block::load_running, list_block::load_running);
    expect_starts_refused("loading");
    ASSERT_TRUE(load.request_stop());
    expect_answers("stop asked", list_block::load_running, list_block::load_running);
    (void)load.end();
    expect_answers("load ended", list_block::none, list_block::none);
}

TEST_F(workspace_fixture, an_export_choosing_its_file_blocks_before_its_control_runs) {
    front.save_path = dir.file("chosen.csv");
    export_result heard;
    bool ended = false;
    ASSERT_EQ(space.start_export({{}, export_options(), export_rules(), ""},
                                 [&](const export_result& result) {
                                     heard = result;
                                     ended = true;
                                 }),
              run_start::started);
    ASSERT_TRUE(front.choice.wait_arrival()) << "the export did not ask for its file within 10 s";
    EXPECT_EQ(space.export_control_state().state(), export_state::idle);
    EXPECT_EQ(space.phase(), export_phase::choosing);
    expect_answers("choosing", list_block::export_running, list_block::export_running);
    expect_starts_refused("choosing");
    front.choice.let_go();
    space.join_export();
    EXPECT_TRUE(ended);
    EXPECT_EQ(heard.outcome, export_outcome::written);  // an empty list: a package of no lines
    expect_answers("exported", list_block::none, list_block::none);
}

TEST_F(workspace_fixture, a_package_being_read_lets_the_list_change_but_starts_no_other_run) {
    std::string error;
    ASSERT_EQ(put_cache_row(dir.path, {{"num_id", "5"}, {"title", "t"}, {"price", "1.00"}}, &error),
              1)
        << error;
    const std::string package = dir.file("p.csv");
    ASSERT_EQ(write_package_of(space.items(), {"5"}, package, front, export_options()), 1);

    gate reading;
    bool ended = false;
    ASSERT_EQ(space.start_import(
                  package, [&](long) { reading.wait_here(); },
                  [&](const package_import_result&) { ended = true; }),
              run_start::started);
    ASSERT_TRUE(reading.wait_arrival()) << "the import read no line within 10 s";
    EXPECT_TRUE(space.importing());
    // Rows before the package's own stay where they are while it appends.
    expect_answers("importing", list_block::none, list_block::import_running);
    EXPECT_EQ(space.start_export({{}, export_options(), export_rules(), dir.file("x.csv")}, {}),
              run_start::refused);
    EXPECT_EQ(space.start_import(package, {}, {}), run_start::refused);

    // A load beside the import: the import still names itself for the new runs.
    ASSERT_TRUE(space.load().start());
    expect_answers("importing and loading", list_block::load_running, list_block::import_running);
    (void)space.load().end();

    reading.let_go();
    space.join_import();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(space.importing());
    expect_answers("imported", list_block::none, list_block::none);
}

TEST_F(workspace_fixture, an_export_outranks_a_load_in_the_answer) {
    ASSERT_TRUE(space.load().start());
    ASSERT_TRUE(space.export_control_state().start());
    expect_answers("both", list_block::export_running, list_block::export_running);
    space.export_control_state().end();
    (void)space.load().end();
}

}  // namespace
