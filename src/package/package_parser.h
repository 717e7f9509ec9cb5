// The field and line structure of a package text (GBK): TAB between fields, LF or CR LF (or a
// lone CR) between lines, a quoted field "…" with "" for a quote that may hold TAB and line
// breaks. A quote inside a quoted field that neither a TAB, a line end nor another quote follows
// is a quote of the text (as some writers leave them undoubled): kept, and noted. Fed one decoded
// piece after another; the fields of the line in hand stay in their strings, so nothing is
// parsed twice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_notes.h"

// What parse() and finish() end with.
enum class parse_step {
    more,     // the piece is used up: feed the next
    line,     // a line is complete in `fields`
    refused,  // the text cannot be read on: `message`
    end,      // finish(): nothing more
};

// How a line of the text ended.
enum class line_end : unsigned char { none, lf, crlf, cr };

// What both parsers (this one and the one pass over UTF-16) say, word for word.
std::string line_over_limit_message(long line);
std::string nul_message(long line);
std::string unclosed_quote_message(long line);  // `line`: where the quoted field began

struct package_parser {
    // Parses `text` from `*at` until a line is complete or the text is used up; fields go into
    // `*fields` (strings reused; the vector holds exactly the line's fields at `line`).
    parse_step parse(std::string_view text, size_t* at, std::vector<std::string>* fields);
    // The end of the input: the last line without a line end, or a quoted field left open.
    parse_step finish(std::vector<std::string>* fields);

    long line_number = 1;       // line of the text at the parse position
    bool piece_has_nul = true;  // the text may hold a NUL byte (quoted runs look for it then)
    long record_line = 0;       // the first line of the line in hand (or last given)
    long last_line = 0;         // the last line of the line given
    line_end record_end = line_end::none;  // how the line given ended
    std::vector<field_note> notes;         // of the line in hand (or given): unpaired quotes
    std::string message;                   // UTF-8, for refused

  private:
    enum class state { field_start, unquoted, quoted, quote_seen, after_cr };
    void begin_record();
    void begin_field(std::vector<std::string>* fields);
    bool append(std::vector<std::string>* fields, const char* data, size_t size);
    parse_step end_record(std::vector<std::string>* fields, line_end ending);
    parse_step refuse_nul();
    parse_step field_start(const char* s, size_t* i, std::vector<std::string>* fields);
    parse_step unquoted(const char* s, size_t size, size_t* i, std::vector<std::string>* fields);
    parse_step quoted(const char* s, size_t size, size_t* i, std::vector<std::string>* fields);
    parse_step quote_seen(const char* s, size_t* i, std::vector<std::string>* fields);

    state state_ = state::field_start;
    bool started_ = false;        // a line is in hand
    bool content_ = false;        // it holds more than its line end
    size_t used_ = 0;             // fields of the line in hand
    size_t bytes_ = 0;            // bytes of its fields
    long quote_line_ = 0;         // where the open quoted field began
    bool escaped_quote_ = false;  // the quoted run begins with the second quote of a ""
};
