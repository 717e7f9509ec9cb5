#include "app/package_control.h"

#include <mutex>

#include "app/package_import.h"
#include "common/frontend.h"
#include "common/shared_state.h"
#include "export/package_gate.h"
#include "export/package_worker.h"
#include "export/stop_question.h"
#include "util/gbk.h"

namespace {

int default_starter(pthread_t* thread, void* (*run)(void*)) {
    return pthread_create(thread, nullptr, run, nullptr);
}

package_thread_starter starter = default_starter;
std::mutex thread_lock;
pthread_t worker_thread;
bool thread_joinable = false;

void* worker_main(void*) {
    package_worker_run();
    return nullptr;
}

// The stop question; Yes keeps the finished items, No drops them, Cancel goes on.
int ask_stop(frontend* front) {
    return front->message_box(box_owner::main_window, gbk_from_utf8(STOP_QUESTION_TITLE).c_str(),
                              box_icon::question, box_buttons::yes_no_cancel,
                              gbk_from_utf8(STOP_QUESTION_TEXT).c_str());
}

// Moves a running or paused export to stopping; a paused worker is let go. 0 when the worker
// had already ended.
int request_stop(frontend* front) {
    export_state expected = export_state::running;
    if (package_worker_state.compare_exchange_strong(expected, export_state::stopping)) return 1;
    expected = export_state::paused;
    if (package_worker_state.compare_exchange_strong(expected, export_state::stopping)) {
        package_gate_open();
        front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
        return 1;
    }
    return expected == export_state::stopping;
}

}  // namespace

void package_worker_set_starter(package_thread_starter replacement) {
    starter = replacement ? replacement : default_starter;
}

void package_worker_join() {
    std::lock_guard<std::mutex> hold(thread_lock);
    if (!thread_joinable) return;
    pthread_join(worker_thread, nullptr);
    thread_joinable = false;
}

void package_worker_start() {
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
    package_worker_join();
    std::lock_guard<std::mutex> hold(thread_lock);
    if (starter(&worker_thread, worker_main) != 0) {
        front->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(), box_icon::error,
                           box_buttons::ok, gbk_from_utf8("启动工作线程失败").c_str());
        front->end_process(-1);
        return;
    }
    thread_joinable = true;
}

void package_worker_pause_resume() {
    frontend* front = app_frontend();
    front->control_enable(control_id::pause, false);
    export_state expected = export_state::running;
    if (package_worker_state.compare_exchange_strong(expected, export_state::paused)) {
        front->control_set_text(control_id::pause, gbk_from_utf8("继续").c_str());
        front->status_log(gbk_from_utf8("任务已暂停！").c_str());
    } else if (expected == export_state::paused &&
               package_worker_state.compare_exchange_strong(expected, export_state::running)) {
        package_gate_open();
        front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
        front->status_log(gbk_from_utf8("任务已继续执行！").c_str());
    }
    front->control_enable(control_id::pause, true);
}

void package_worker_stop() {
    frontend* front = app_frontend();
    const int answer = ask_stop(front);
    if ((answer != ANSWER_YES && answer != ANSWER_NO) || package_worker_state == export_state::idle)
        return;
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    write_on_stop = answer == ANSWER_YES ? 1 : 0;
    request_stop(front);
}

int package_worker_on_close() {
    frontend* front = app_frontend();
    const export_state state = package_worker_state;
    if (state == export_state::idle) return 1;
    if (state == export_state::running || state == export_state::paused) {
        const int answer = ask_stop(front);
        const export_state now = package_worker_state;
        if (now == export_state::idle) return 1;
        bool stopping = now == export_state::stopping;
        if (!stopping && answer != ANSWER_YES && answer != ANSWER_NO) return 0;
        if (!stopping) write_on_stop = answer == ANSWER_YES ? 1 : 0;
    }
    // Stopping: let the worker finish writing, then it ends the process.
    front->control_enable(control_id::close_command, false);
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    exit_after_stop = 1;
    if (!request_stop(front) && package_worker_state == export_state::idle) return 1;
    return 0;
}
