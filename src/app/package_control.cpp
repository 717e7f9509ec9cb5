#include "app/package_control.h"

#include <mutex>

#include "app/package_import.h"
#include "common/frontend.h"
#include "export/package_worker.h"
#include "export/stop_question.h"
#include "util/gbk.h"

namespace {

int default_starter(pthread_t* thread, void* (*run)(void*), void* argument) {
    return pthread_create(thread, nullptr, run, argument);
}

package_thread_starter starter = default_starter;

void* worker_main(void* argument) {
    (void)package_worker_run(&static_cast<package_run*>(argument)->control);
    return nullptr;
}

// The stop question; Yes keeps the finished items, No drops them, Cancel goes on.
int ask_stop(frontend* front) {
    return front->message_box(box_owner::main_window, gbk_from_utf8(STOP_QUESTION_TITLE).c_str(),
                              box_icon::question, box_buttons::yes_no_cancel,
                              gbk_from_utf8(STOP_QUESTION_TEXT).c_str());
}

// The stop question over the export, which waits at its gate while the question is open (a
// paused one is held already). Returns the answer; a Cancel lets a running export go on.
int ask_holding(frontend* front, export_control& control) {
    const bool held = control.hold_for_question();
    const int answer = ask_stop(front);
    if (answer != ANSWER_YES && answer != ANSWER_NO && held) (void)control.release_question();
    return answer;
}

// Moves a running, asked or paused export to stopping; a paused worker gets its caption back.
// 0 when the worker had already ended.
int request_stop(frontend* front, export_control& control) {
    const bool was_paused = control.state() == export_state::paused;
    if (control.stop()) {
        if (was_paused) front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
        return 1;
    }
    return control.state() == export_state::stopping;
}

}  // namespace

void package_worker_set_starter(package_thread_starter replacement) {
    starter = replacement ? replacement : default_starter;
}

void package_worker_join(package_run* run) {
    std::lock_guard<std::mutex> hold(run->thread_lock);
    if (!run->joinable) return;
    pthread_join(run->thread, nullptr);
    run->joinable = false;
}

void package_worker_start(package_run* run) {
    frontend* front = app_frontend();
    // The list is still growing: the export would take part of it.
    if (package_import_running()) {
        front->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(), box_icon::warning,
                           box_buttons::ok,
                           gbk_from_utf8("正在读取数据包，请等它结束后再生成数据包。").c_str());
        return;
    }
    front->control_enable(control_id::generate_package, false);
    front->control_enable(control_id::pause, true);
    front->control_enable(control_id::stop, true);
    // The button comes back only when the previous worker has ended; reap its thread.
    package_worker_join(run);
    std::lock_guard<std::mutex> hold(run->thread_lock);
    if (starter(&run->thread, worker_main, run) != 0) {
        front->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(), box_icon::error,
                           box_buttons::ok, gbk_from_utf8("启动工作线程失败").c_str());
        front->end_process(-1);
        return;
    }
    run->joinable = true;
}

void package_worker_pause_resume(package_run* run) {
    frontend* front = app_frontend();
    front->control_enable(control_id::pause, false);
    if (run->control.pause()) {
        front->control_set_text(control_id::pause, gbk_from_utf8("继续").c_str());
        front->status_log(gbk_from_utf8("任务已暂停！").c_str());
    } else if (run->control.resume()) {
        front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
        front->status_log(gbk_from_utf8("任务已继续执行！").c_str());
    }
    front->control_enable(control_id::pause, true);
}

void package_worker_stop(package_run* run) {
    frontend* front = app_frontend();
    export_control& control = run->control;
    const int answer = ask_holding(front, control);
    if ((answer != ANSWER_YES && answer != ANSWER_NO) || control.state() == export_state::idle)
        return;
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    control.set_write_on_stop(answer == ANSWER_YES);
    request_stop(front, control);
}

int package_worker_on_close(package_run* run) {
    frontend* front = app_frontend();
    export_control& control = run->control;
    const export_state state = control.state();
    if (state == export_state::idle) return 1;
    if (state == export_state::running || state == export_state::paused) {
        const int answer = ask_holding(front, control);
        const export_state now = control.state();
        if (now == export_state::idle) return 1;
        bool stopping = now == export_state::stopping;
        if (!stopping && answer != ANSWER_YES && answer != ANSWER_NO) return 0;
        if (!stopping) control.set_write_on_stop(answer == ANSWER_YES);
    }
    // Stopping: let the worker finish writing, then it ends the process.
    front->control_enable(control_id::close_command, false);
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    control.set_exit_after_stop();
    if (!request_stop(front, control) && control.state() == export_state::idle) return 1;
    return 0;
}
