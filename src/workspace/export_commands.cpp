// The commands that steer a running export: "暂停"/"继续", "停止" and the window's close box.
// Called on the window's thread; the export's own thread meets their effect at its next gate.
#include "export/stop_question.h"
#include "util/gbk.h"
#include "workspace/workspace.h"

namespace {

// The stop question over the export, which waits at its gate while the question is open (a
// paused one is held already). Returns the answer; a Cancel lets a running export go on.
answer ask_holding(const ports& to_user, export_control& control) {
    const bool held = control.hold_for_question();
    if (to_user.runs) to_user.runs->run_changed();
    const answer given = to_user.prompt->ask(stop_question());
    if (given != answer::yes && given != answer::no && held) (void)control.release_question();
    return given;
}

// Moves a running, asked or paused export to stopping. False when it had already ended.
bool request_stop(export_control& control) {
    return control.stop() || control.state() == export_state::stopping;
}

}  // namespace

void workspace::pause_or_resume() {
    if (export_.pause())
        ports_.log->log(gbk_from_utf8("任务已暂停！"));
    else if (export_.resume())
        ports_.log->log(gbk_from_utf8("任务已继续执行！"));
    changed();
}

void workspace::stop_export() {
    const answer given = ask_holding(ports_, export_);
    if ((given == answer::yes || given == answer::no) && export_.state() != export_state::idle) {
        export_.set_write_on_stop(given == answer::yes);
        (void)request_stop(export_);
    }
    changed();
}

close_answer workspace::close_requested() {
    const export_state state = export_.state();
    if (state == export_state::idle) return close_answer::close_now;
    if (state == export_state::running || state == export_state::paused) {
        const answer given = ask_holding(ports_, export_);
        const export_state now = export_.state();
        if (now == export_state::idle) return close_answer::close_now;
        const bool stopping = now == export_state::stopping;
        if (!stopping && given != answer::yes && given != answer::no) {
            changed();
            return close_answer::keep_open;
        }
        if (!stopping) export_.set_write_on_stop(given == answer::yes);
    }
    // Stopping: the export finishes writing, then the program ends.
    export_.set_exit_after_stop();
    const bool stopped = request_stop(export_);
    changed();
    if (!stopped && export_.state() == export_state::idle) return close_answer::close_now;
    return close_answer::after_the_export;
}
