// The field and line structure of a package text (GBK): TAB between fields, LF or CR LF (or a
// lone CR) between lines, a quoted field "…" with "" for a quote that may hold TAB and line
// breaks. Fed one decoded piece after another; the fields of the line in hand stay in their
// strings, so nothing is parsed twice.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What parse() and finish() end with.
enum class parse_step {
    more,     // the piece is used up: feed the next
    line,     // a line is complete in `fields`
    skipped,  // a line that cannot be read was passed over: `message`, `field` say why
    refused,  // the text cannot be read on: `message`
    end,      // finish(): nothing more
};

// What both parsers (this one and the one pass over UTF-16) say, word for word.
std::string line_over_limit_message(long line);
std::string nul_message(long line);
std::string unclosed_quote_message(long line);  // `line`: where the quoted field began
inline constexpr char TEXT_AFTER_QUOTE_MESSAGE[] = "引号结束的字段后面还有文字，这一行未读取";

struct package_parser {
    // Parses `text` from `*at` until a line is complete or the text is used up; fields go into
    // `*fields` (strings reused; the vector holds exactly the line's fields at `line`).
    parse_step parse(std::string_view text, size_t* at, std::vector<std::string>* fields);
    // The end of the input: the last line without a line end, or a quoted field left open.
    parse_step finish(std::vector<std::string>* fields);

    long line_number = 1;       // line of the text at the parse position
    bool piece_has_nul = true;  // the text may hold a NUL byte (quoted runs look for it then)
    long record_line = 0;       // the first line of the line in hand (or last given)
    size_t field = 0;           // the field a skipped line went wrong in (0-based)
    std::string message;        // UTF-8, for skipped and refused

  private:
    enum class state { field_start, unquoted, quoted, quote_seen, after_cr, bad_line };
    void begin_record();
    void begin_field(std::vector<std::string>* fields);
    bool append(std::vector<std::string>* fields, const char* data, size_t size);
    parse_step end_record(std::vector<std::string>* fields);
    parse_step refuse_nul();
    parse_step field_start(const char* s, size_t* i, std::vector<std::string>* fields);
    parse_step unquoted(const char* s, size_t size, size_t* i, std::vector<std::string>* fields);
    parse_step quoted(const char* s, size_t size, size_t* i, std::vector<std::string>* fields);
    parse_step quote_seen(const char* s, size_t* i, std::vector<std::string>* fields);
    parse_step bad_line(const char* s, size_t size, size_t* i);

    state state_ = state::field_start;
    bool started_ = false;        // a line is in hand
    bool content_ = false;        // it holds more than its line end
    size_t used_ = 0;             // fields of the line in hand
    size_t bytes_ = 0;            // bytes of its fields
    long quote_line_ = 0;         // where the open quoted field began
    bool escaped_quote_ = false;  // the quoted run begins with the second quote of a ""
};
