// `baobei-cli copy --source page`: each item's page visited in the program's browser profile by
// the offscreen browser program beside this one (baobei-browser-harvest --pages), so that this
// program neither links nor starts the browser engine. The program starts at the first visit and
// serves the whole load; a page that needs the user (a login page, a security check) stops the
// load, the page named on standard error as the browser harvest names it.
#pragma once

#include <sys/types.h>

#include <string>

#include "acquire/page_source.h"

// What the browser program may take beyond a page's own time-out for one answer: its start
// (the engine's first page), the description's script.
inline constexpr int PAGE_PROGRAM_MARGIN_MS = 60000;
// How long the program is given to end once its input is closed, before it is killed.
inline constexpr int PAGE_PROGRAM_END_MS = 5000;

class cli_page_source : public page_item_source {
  public:
    cli_page_source() = default;
    // Ends the browser program when it runs.
    ~cli_page_source() override;
    cli_page_source(const cli_page_source&) = delete;
    cli_page_source& operator=(const cli_page_source&) = delete;

  protected:
    page_visit visit(const std::string& id, const std::string& address, int timeout_ms) override;

  private:
    int start(int timeout_ms, std::string* error);
    void stop(bool kill_now);
    // Reads one answer until `deadline_ms` (steady clock): 1 read, 0 the program ended or went
    // quiet (the reason in `error`).
    int read_answer(page_visit* out, long long deadline_ms, std::string* error);

    pid_t pid_ = -1;
    int to_program_ = -1, from_program_ = -1;
    std::string pending_;  // bytes read past an answer (none are expected)
};
