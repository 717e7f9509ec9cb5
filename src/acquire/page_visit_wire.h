// How the offscreen browser program hands the command line its visits: over its standard
// streams, one request line in, one answer out. A request is "ID ADDRESS\n". An answer is
//   "collected N ADDRESS\n", then N texts each as "LENGTH\n", LENGTH bytes and "\n";
//   "failed ADDRESS\tREASON\n";
//   "user ADDRESS\n" (the page needs the user).
// Addresses and reasons are single lines (line breaks and TABs made spaces). The reader takes
// the answer as outside bytes: bounded lines, counts and lengths.
#pragma once

#include <string>
#include <string_view>

#include "acquire/page_source.h"

// The longest request or head line, and the longest answer a visit may make.
inline constexpr size_t PAGE_WIRE_LINE_MAX = 64 * 1024;

std::string page_request_line(const std::string& id, const std::string& address);
// The id (digits) and address of a request line without its "\n"; false when it is none.
bool parse_page_request(std::string_view line, std::string* id, std::string* address);

std::string page_visit_encode(const page_visit& visit);

// Reads an answer from bytes as they come.
class page_visit_reader {
  public:
    // Takes `bytes`; returns how many it used. Once done() or failed(), takes no more.
    size_t feed(std::string_view bytes);
    bool done() const { return state_ == state::done; }
    bool failed() const { return state_ == state::broken; }
    const std::string& error() const { return error_; }  // why it failed (UTF-8)
    // The answer, once done.
    page_visit& visit() { return visit_; }

  private:
    enum class state { head, length, text, text_end, done, broken };
    bool take_line(std::string_view bytes, size_t* used, std::string* line);
    void head_line(const std::string& line);
    void length_line(const std::string& line);
    void fail(const std::string& why);

    state state_ = state::head;
    std::string line_;
    size_t texts_left_ = 0;
    size_t text_left_ = 0;
    page_visit visit_;
    std::string error_;
};
