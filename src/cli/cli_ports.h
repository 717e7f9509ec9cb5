// The ports of baobei-cli: log lines on standard output in UTF-8 with their time stamps, boxes
// on standard error, questions answered by the command's options. One object serves a whole
// command: start-up, the item load and the export.
#pragma once

#include <string>
#include <vector>

#include "app/console_ports.h"

// The answer to an item that could not be loaded.
enum class failure_answer { retry, skip, cancel };

// The answer to the export's question after pictures failed in a row for want of a connection:
// stop and write the finished items (the desktop program's Yes), or go on (its Cancel).
enum class dead_host_answer { stop, go_on };

// Retries of one item before a retry answer turns into skip, so a lasting failure cannot loop.
inline constexpr int CLI_RETRY_LIMIT = 3;

// Log lines go to standard output (the console's stream), boxes to standard error.
class cli_ports : public console_ports {
  public:
    failure_answer on_failure = failure_answer::skip;
    dead_host_answer on_dead_host = dead_host_answer::stop;
    bool error_shown = false;  // an error box was shown
    // The package summary of `copy --out`, printed once as the command's last line, whatever
    // ends it.
    bool summary_due = false;    // --out given and the summary not printed yet
    int items_requested = 0;     // distinct item ids the command asked for
    int items_written = 0;       // item lines in the package written
    int items_without_main = 0;  // of those, the lines without a main picture

    cli_ports();

    // The questions of the item load: Yes retries (up to CLI_RETRY_LIMIT per item), No skips,
    // Cancel stops, as --on-failure says; an edited item is kept.
    prompt_port* loader_questions() { return &loader_; }

    // Prints the summary line when due. The status the command ends with: `status`, made
    // CLI_STATUS_FAILED after an error box, CLI_STATUS_INCOMPLETE when items are missing from
    // the package or lack a main picture.
    int finish(int status);

    // The loader shows its position in part 1; a new position starts a new retry count.
    void set_status(status_part part, const std::string& text) override;

  protected:
    // Notes an error box; the export's question is answered by --on-dead-host.
    answer answer_for(const prompt& question) override;

  private:
    struct loader_prompt : prompt_port {
        cli_ports* owner = nullptr;
        answer ask(const prompt& question) override;
    };
    answer failure_reply();

    loader_prompt loader_;
    std::string progress_;  // status part 1: which item the loader is on
    int retries_ = 0;       // retries answered for that item
};

// Prints "HH:MM:SS text" (text UTF-8, CR LF as line breaks) on standard output.
void cli_print_log_line(const std::string& utf8_text);

// A path made absolute against the current folder (start-up moves to the program's folder).
std::string cli_absolute_path(const std::string& path);
