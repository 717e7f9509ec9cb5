/*
 * Watches how an export's pictures turn out. picture_taken counts connection failures in a row and
 * at the limit asks the user, whose answer may stop the export; item_finished counts the items
 * without a stored main picture, and missing_main_sentence puts that count into words. Both
 * counters live in the run's failures.
 */
#include "export/picture_failures.h"

#include "common/frontend.h"
#include "common/item_row.h"
#include "export/export_control.h"
#include "export/package_images.h"
#include "export/stop_question.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

// Yes or No: the export stops after the picture in hand, as the Stop button stops it.
void stop_export(frontend* front, export_control& control, int answer) {
    // Set before stop(), so the choice is already in place when the export sees the stop.
    control.set_write_on_stop(answer == ANSWER_YES);
    front->control_enable(control_id::pause, false);
    front->control_enable(control_id::stop, false);
    // Read before stop() changes the state; the Pause button's text is reset only if the export
    // was paused.
    const bool was_paused = control.state() == export_state::paused;
    if (control.stop() && was_paused)
        front->control_set_text(control_id::pause, gbk_from_utf8("暂停").c_str());
}

void ask_whether_to_go_on(export_run& run) {
    frontend* front = run.front;
    const std::string reason =
        gbk_printf("连续 %d 张图片因无法连接图片服务器而下载失败。", DEAD_HOST_FAILURES);
    front->status_log(reason.c_str());
    // While the question is open nothing more is downloaded, as under the Stop button's question.
    export_control& control = *run.control;
    // Remembered so that Cancel releases only a hold that was taken here.
    const bool held = control.hold_for_question();
    const int answer = front->message_box(
        box_owner::main_window, gbk_from_utf8(STOP_QUESTION_TITLE).c_str(), box_icon::question,
        box_buttons::yes_no_cancel, (reason + "\n\n" + gbk_from_utf8(STOP_QUESTION_TEXT)).c_str());
    if (answer == ANSWER_YES || answer == ANSWER_NO) {
        stop_export(front, control, answer);
    } else if (held) {
        (void)control.release_question();
    }
}

// One address with a non-empty stored name is enough; an item with no main addresses gives false.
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
    // Any other outcome breaks the row: 19 failures, one stored picture and 19 more failures ask
    // nothing.
    if (failure != image_failure::connection) {
        f.in_a_row = 0;
        return;
    }
    if (++f.in_a_row < DEAD_HOST_FAILURES) return;
    // Reset before asking, so that after Cancel it takes another 20 failures to ask again.
    f.in_a_row = 0;
    // A stop already asked for needs no question.
    if (run.control->state() == export_state::stopping) return;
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
