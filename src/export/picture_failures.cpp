#include "export/picture_failures.h"

#include "common/frontend.h"
#include "common/item_row.h"
#include "common/shared_state.h"
#include "export/package_gate.h"
#include "export/package_images.h"
#include "export/stop_question.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

// Holds the download pools as a pause does, unless the export is paused already. True when it
// did: release_pools then lets them go.
bool hold_pools() {
    export_state expected = export_state::running;
    return package_worker_state.compare_exchange_strong(expected, export_state::paused);
}

void release_pools() {
    export_state expected = export_state::paused;
    if (package_worker_state.compare_exchange_strong(expected, export_state::running))
        package_gate_open();
}

// Yes or No: the export stops after the picture in hand, as the Stop button stops it.
void stop_export(frontend* front, int answer) {
    write_on_stop = answer == ANSWER_YES ? 1 : 0;
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    export_state expected = export_state::running;
    if (package_worker_state.compare_exchange_strong(expected, export_state::stopping)) return;
    expected = export_state::paused;
    if (package_worker_state.compare_exchange_strong(expected, export_state::stopping)) {
        package_gate_open();
        front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
    }
}

void ask_whether_to_go_on(export_run& run) {
    frontend* front = run.front;
    const std::string reason =
        gbk_printf("连续 %d 张图片因无法连接图片服务器而下载失败。", DEAD_HOST_FAILURES);
    front->status_log(reason.c_str());
    // While the question is open nothing more is downloaded.
    const bool held = hold_pools();
    const int answer = front->message_box(
        box_owner::main_window, gbk_from_utf8(STOP_QUESTION_TITLE).c_str(), box_icon::question,
        box_buttons::yes_no_cancel, (reason + "\n\n" + gbk_from_utf8(STOP_QUESTION_TEXT)).c_str());
    if (answer == ANSWER_YES || answer == ANSWER_NO) {
        stop_export(front, answer);
    } else if (held) {
        release_pools();
    }
}

bool has_main_picture(const export_run& run, const item_row* row) {
    for (int j = 0; j < row->main_images->count; j++) {
        const auto* name = static_cast<const char*>(hash_map_get(
            run.image_names, static_cast<const char*>(ptr_array_get(row->main_images, j))));
        if (name && *name) return true;
    }
    return false;
}

}  // namespace

void picture_taken(export_run& run, image_failure failure) {
    picture_failures& f = run.failures;
    if (failure != image_failure::connection) {
        f.in_a_row = 0;
        return;
    }
    if (++f.in_a_row < DEAD_HOST_FAILURES) return;
    f.in_a_row = 0;
    // A stop already asked for needs no question.
    if (package_worker_state.load() == export_state::stopping) return;
    ask_whether_to_go_on(run);
}

void item_finished(export_run& run, const item_row* row) {
    if (has_main_picture(run, row)) return;
    run.failures.without_main++;
    run.front->status_log(
        gbk_printf("缺少主图：第 %d/%d 个宝贝 %s (%s) 没有主图，淘宝不能发布没有主图的宝贝。",
                   run.item, run.items, row->id, log_excerpt(row->title).c_str())
            .c_str());
}

std::string missing_main_sentence(const export_run& run) {
    const int count = run.failures.without_main;
    if (count == 0) return "";
    return gbk_printf("其中 %d 个宝贝缺少主图，淘宝不能发布没有主图的宝贝，详见日志。\n\n", count);
}
