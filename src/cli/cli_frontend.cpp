/*
 * Answers the questions of the loader and the export from the command's options, and turns the
 * outcome into an exit status. Boxes enter through message_box, which notes the owner before
 * answer_box picks the reply; error boxes also set a flag that finish reads. Status texts in part
 * 1 tell one item from the next, which is what limits retries per item. The counters finish
 * compares are filled elsewhere, before it is called.
 */
#include "cli/cli_frontend.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_commands.h"
#include "common/item_row.h"
#include "util/console_lines.h"
#include "util/gbk.h"

// Joins without resolving dots: "../a.csv" in /work becomes "/work/../a.csv". An empty path stays
// empty, and a relative one comes back unchanged when the current folder cannot be read.
std::string cli_absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    if (!getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

void cli_print_log_line(const std::string& utf8_text) {
    print_stamped_line(stdout, utf8_text);
    fflush(stdout);
}

int cli_frontend::failure_reply() {
    switch (on_failure) {
        case failure_answer::retry:
            // With a limit of 3 the same item gets three yes answers and then no. The count stays
            // at the limit until set_status_text sees a different position text.
            if (retries_ < CLI_RETRY_LIMIT) {
                retries_++;
                return ANSWER_YES;
            }
            return ANSWER_NO;
        case failure_answer::cancel:
            return ANSWER_CANCEL;
        default:
            return ANSWER_NO;
    }
}

int cli_frontend::finish(int status) {
    // With 10 requested and 8 written, 2 are missing; more written than requested counts as 0, not
    // as a negative number.
    const int missing = items_requested > items_written ? items_requested - items_written : 0;
    const bool package = summary_due;
    if (package) {
        // Cleared before printing, so a second call, for example through end_process, does not
        // repeat the summary.
        summary_due = false;
        // Without items lacking a main picture the line is the one scripts already read.
        if (items_without_main > 0)
            printf("数据包: %d 个宝贝已写入, %d 个未写入, %d 个缺少主图\n", items_written, missing,
                   items_without_main);
        else
            printf("数据包: %d 个宝贝已写入, %d 个未写入\n", items_written, missing);
        fflush(stdout);
    }
    // Tested before the incomplete case, so an error box outranks missing items. A status that is
    // already not OK passes through unchanged.
    if (status == CLI_STATUS_OK && error_shown) status = CLI_STATUS_FAILED;
    if (status == CLI_STATUS_OK && package && (missing > 0 || items_without_main > 0))
        status = CLI_STATUS_INCOMPLETE;
    return status;
}

void cli_frontend::set_status_text(int part, const char* text) {
    // The loader shows its position in part 1; a new position starts a new retry count.
    if (part != 1 || !text || progress_ == text) return;
    progress_ = text;
    retries_ = 0;
}

int cli_frontend::get_check(control_id id) {
    switch (id) {
        case control_id::option_properties:
            return options.properties;
        case control_id::option_sku_images:
            return options.sku_images;
        case control_id::option_wireless_desc:
            return options.wireless_desc;
        case control_id::option_remove_links:
            return options.remove_links;
        default:
            return 0;
    }
}

int cli_frontend::message_box(box_owner owner, const char* title, box_icon icon,
                              box_buttons buttons, const char* text) {
    // answer_box is not told the owner, so it has to be recorded before the base class handles the
    // box.
    export_asks_ = owner == box_owner::main_window;
    return console_frontend::message_box(owner, title, icon, buttons, text);
}

int cli_frontend::answer_box(box_icon icon, box_buttons buttons) {
    if (icon == box_icon::error) error_shown = true;
    // The same three buttons serve two questions; only the recorded owner separates the export's
    // from the loader's below.
    if (buttons == box_buttons::yes_no_cancel && export_asks_)
        return on_dead_host == dead_host_answer::stop ? ANSWER_YES : ANSWER_CANCEL;
    if (buttons == box_buttons::yes_no_cancel) return failure_reply();
    return console_frontend::answer_box(icon, buttons);
}

int cli_frontend::show_save_dialog(const char*, const char*, const char*, char* path, int path_size,
                                   char* folder, int folder_size) {
    // A path as long as the buffer is refused too, since the copy below also needs room for the
    // final NUL.
    if (out_path.empty() || out_path.size() >= static_cast<size_t>(path_size)) return 0;
    size_t slash = out_path.rfind('/');
    // "a.csv" gives ".", "/a.csv" gives "/" and "/x/a.csv" gives "/x".
    std::string dir = slash == std::string::npos ? "."
                      : slash == 0               ? "/"
                                                 : out_path.substr(0, slash);
    // Checked before either copy, so a refusal leaves both buffers untouched.
    if (folder && dir.size() >= static_cast<size_t>(folder_size)) return 0;
    strcpy(path, out_path.c_str());
    if (folder) strcpy(folder, dir.c_str());
    return 1;
}

void cli_frontend::end_process(int exit_code) {
    (void)finish(exit_code);
    console_frontend::end_process(exit_code);
}

void cli_frontend::notify_loader_end(box_owner, int stopped) {
    loader_stopped = stopped;
}
