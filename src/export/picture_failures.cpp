/*
 * Watches a run's pictures for two troubles: an unbroken series of connection failures, which
 * leads to a question to the user, and finished items with no stored main picture, which are
 * logged, counted and summed up for the closing message. Both counters live in run.failures, so
 * they last as long as the run.
 */
#include "export/picture_failures.h"

#include "export/export_control.h"
#include "export/export_session.h"
#include "export/stop_question.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

void ask_whether_to_go_on(export_session& run) {
    const std::string reason =
        gbk_printf("连续 %d 张图片因无法连接图片服务器而下载失败。", DEAD_HOST_FAILURES);
    run.log(reason);
    // While the question is open nothing more is downloaded, as under the Stop button's question.
    export_control& control = *run.control;
    // Cancel releases the hold only if it was taken here. The listener, if there is one, is told
    // once before the question and again after the answer has been applied.
    const bool held = control.hold_for_question();
    if (run.ports.runs) run.ports.runs->run_changed();
    const answer given = run.ports.prompt->ask(stop_question(reason));
    if (given == answer::yes || given == answer::no) {
        // The export stops after the picture in hand, as the Stop button stops it.
        control.set_write_on_stop(given == answer::yes);
        (void)control.stop();
    } else if (held) {
        (void)control.release_question();
    }
    if (run.ports.runs) run.ports.runs->run_changed();
}

bool has_main_picture(const export_session& run, const export_item& item) {
    for (const std::string& address : item.main_pictures) {
        // An address with no entry or an empty name counts as not stored. One stored picture is
        // enough, and an item without main pictures gives false.
        const auto* name = static_cast<const char*>(hash_map_get(run.image_names, address.c_str()));
        if (name && *name) return true;
    }
    return false;
}

}  // namespace

void picture_taken(export_session& run, image_failure failure) {
    picture_failures& f = run.failures;
    if (failure != image_failure::connection) {
        f.in_a_row = 0;
        return;
    }
    // After 19 failures a stored picture sets the count back to 0, while a 20th failure in a row
    // goes on to the question.
    if (++f.in_a_row < DEAD_HOST_FAILURES) return;
    f.in_a_row = 0;
    // A stop already asked for needs no question.
    if (run.control->state() == export_state::stopping) return;
    ask_whether_to_go_on(run);
}

void item_finished(export_session& run, const export_item& item) {
    if (has_main_picture(run, item)) return;
    run.failures.without_main++;
    run.log(gbk_printf("缺少主图：第 %d/%d 个宝贝 %s (%s) 没有主图，淘宝不能发布没有主图的宝贝。",
                       run.item, run.count(), item.entry.id.c_str(),
                       log_excerpt(item.entry.title).c_str()));
}

std::string missing_main_sentence(const export_session& run) {
    const int count = run.failures.without_main;
    if (count == 0) return "";
    return gbk_printf("其中 %d 个宝贝缺少主图，淘宝不能发布没有主图的宝贝，详见日志。\n\n", count);
}
