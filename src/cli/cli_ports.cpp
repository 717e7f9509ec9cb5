/*
 * Answers prompts without a user and turns what happened into an exit status. Questions of the
 * item load come through loader_, where yes_no_cancel goes to failure_reply; other prompts reach
 * answer_for. Both paths set error_shown, which finish weighs together with the item counts.
 */
#include "cli/cli_ports.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_commands.h"
#include "util/console_lines.h"
#include "util/gbk.h"

std::string cli_absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    // If the current folder cannot be read, the path is returned as given.
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

void cli_print_log_line(const std::string& utf8_text) {
    print_stamped_line(stdout, utf8_text);
    fflush(stdout);
}

cli_ports::cli_ports() {
    log_stream = stdout;
    print_answers = true;
    loader_.owner = this;
}

answer cli_ports::failure_reply() {
    switch (on_failure) {
        case failure_answer::retry:
            // With a limit of 3, an item that keeps failing is answered yes three times and no the
            // fourth time.
            if (retries_ < CLI_RETRY_LIMIT) {
                retries_++;
                return answer::yes;
            }
            return answer::no;
        case failure_answer::cancel:
            return answer::cancel;
        default:
            return answer::no;
    }
}

int cli_ports::finish(int status) {
    // 5 requested and 3 written give 2 missing; the difference never goes below 0.
    const int missing = items_requested > items_written ? items_requested - items_written : 0;
    const bool package = summary_due;
    if (package) {
        // Cleared so that a second call prints no second summary; `package` keeps the old value
        // for the status test below.
        summary_due = false;
        // Without items lacking a main picture the line is the one scripts already read.
        if (items_without_main > 0)
            printf("数据包: %d 个宝贝已写入, %d 个未写入, %d 个缺少主图\n", items_written, missing,
                   items_without_main);
        else
            printf("数据包: %d 个宝贝已写入, %d 个未写入\n", items_written, missing);
        fflush(stdout);
    }
    // An error box outranks missing items, and a status that is already not OK passes through
    // unchanged.
    if (status == CLI_STATUS_OK && error_shown) status = CLI_STATUS_FAILED;
    if (status == CLI_STATUS_OK && package && (missing > 0 || items_without_main > 0))
        status = CLI_STATUS_INCOMPLETE;
    return status;
}

void cli_ports::set_status(status_part part, const std::string& text) {
    // The same text again must not reset the count, or an item shown again on each retry could be
    // retried forever.
    if (part != status_part::position || progress_ == text) return;
    progress_ = text;
    retries_ = 0;
}

answer cli_ports::answer_for(const prompt& question) {
    if (question.icon == box_icon::error) error_shown = true;
    if (question.buttons == box_buttons::yes_no_cancel)
        return on_dead_host == dead_host_answer::stop ? answer::yes : answer::cancel;
    return console_ports::answer_for(question);
}

// Calls console_ports::answer_for by its full name, because the override would answer
// yes_no_cancel by on_dead_host.
answer cli_ports::loader_prompt::ask(const prompt& question) {
    // Shown as the console shows any box, answered as the options say.
    const answer given = question.buttons == box_buttons::yes_no_cancel
                             ? owner->failure_reply()
                             : owner->console_ports::answer_for(question);
    if (question.icon == box_icon::error) owner->error_shown = true;
    const std::string shown = terminal_text(utf8_from_gbk(question.text.c_str()));
    const std::string title = utf8_from_gbk(question.title.c_str());
    if (question.buttons != box_buttons::ok)
        fprintf(stderr, "%s: %s\n-> %s\n", title.c_str(), shown.c_str(), answer_name(given));
    else
        fprintf(stderr, "%s: %s\n", title.c_str(), shown.c_str());
    return given;
}
