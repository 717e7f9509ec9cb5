/*
 * Stands in for the windows of the desktop program where no user is present: log lines go to one
 * stream, boxes become text on standard error. A box gets its answer from answer_box before it is
 * printed, so a subclass changes the answers by overriding that one method. Texts arrive in GBK
 * and are converted to UTF-8 just before printing.
 */
#include "app/console_frontend.h"

#include <cstdlib>
#include <string>

#include "common/item_row.h"
#include "util/console_lines.h"
#include "util/gbk.h"

namespace {

const char* answer_name(int answer) {
    switch (answer) {
        case ANSWER_YES:
            return "yes";
        case ANSWER_NO:
            return "no";
        case ANSWER_CANCEL:
            return "cancel";
        default:
            return "ok";
    }
}

}  // namespace

void console_frontend::status_log(const char* text) {
    print_stamped_line(log_stream, utf8_from_gbk(text));
    // A stream sent to a file or pipe is buffered; flushing after each line lets a reader follow
    // the log while the program runs.
    fflush(log_stream);
}

int console_frontend::get_check(control_id) {
    return 1;
}

int console_frontend::answer_box(box_icon, box_buttons buttons) {
    return buttons == box_buttons::ok ? ANSWER_OK : ANSWER_NO;
}

int console_frontend::message_box(box_owner, const char* title, box_icon icon, box_buttons buttons,
                                  const char* text) {
    const int answer = answer_box(icon, buttons);
    const std::string shown = terminal_text(utf8_from_gbk(text));
    if (print_answers && buttons != box_buttons::ok) {
        fprintf(stderr, "%s: %s\n-> %s\n", utf8_from_gbk(title).c_str(), shown.c_str(),
                answer_name(answer));
    } else {
        fprintf(stderr, "%s: %s\n", utf8_from_gbk(title).c_str(), shown.c_str());
    }
    return answer;
}

int console_frontend::show_save_dialog(const char*, const char*, const char*, char*, int, char*,
                                       int) {
    // Leaves path and folder untouched.
    return 0;
}

void console_frontend::end_process(int exit_code) {
    fflush(nullptr);
    exit(exit_code != 0 ? exit_code : 1);
}
