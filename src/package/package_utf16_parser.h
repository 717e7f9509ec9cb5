// The lines and fields of a UTF-16LE package text, decoded into GBK as they are cut: one pass
// over the code units instead of decoding a piece and then parsing its GBK. It reads exactly
// what gbk_decoder followed by package_parser reads (the same fields, line numbers, notes,
// refusals and dropped characters): GBK gives TAB, LF, CR, '"' and NUL only for those
// characters, so the units that steer the parser are the ASCII ones; a unit without a GBK form
// is text that is left out, as the decoder's mark is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_parser.h"

class utf16_parser {
  public:
    // `wide`: quoted text is taken 32 units at a time where the processor can (tests turn it
    // off to read the narrower steps on any processor).
    explicit utf16_parser(bool wide = true);
    // Parses the whole units of `data` from `*at` (a byte offset) until a line is complete or the
    // units are used up; an odd last byte is left at `*at` for the caller to carry on. Fields as
    // package_parser::parse gives them.
    parse_step parse(const char* data, size_t size, size_t* at, std::vector<std::string>* fields);
    // The end of the input; `odd_byte`: half a unit was left over.
    parse_step finish(bool odd_byte, std::vector<std::string>* fields);
    // Characters (or half units) without a GBK form dropped so far.
    long dropped() const { return dropped_; }

    long line_number = 1;  // as package_parser's
    long record_line = 0;
    long last_line = 0;
    line_end record_end = line_end::none;
    std::vector<field_note> notes;  // of the line in hand (or given): dropped characters too
    std::string message;

  private:
    enum class state { field_start, unquoted, quoted, quote_seen, after_cr };
    size_t text_run(const unsigned char* s, size_t size, size_t i);
    parse_step unit_step(const unsigned char* s, size_t* i, std::vector<std::string>* fields);
    parse_step ascii_step(char c, size_t* i, std::vector<std::string>* fields);
    parse_step text_step(uint16_t gbk, size_t* i, std::vector<std::string>* fields);
    parse_step dropped_step(size_t* i, size_t units, std::vector<std::string>* fields);
    bool text_begins(std::vector<std::string>* fields, parse_step* step);
    void begin_field();
    void put(uint16_t gbk);
    void unpaired_quote();
    size_t field_chars() const;
    bool over_limit();
    parse_step refuse_nul();
    parse_step end_record(std::vector<std::string>* fields, line_end ending);

    const uint16_t* table_;  // gbk_form_table()
    const uint16_t* bytes_;  // the same forms as they lie in memory
    const bool wide_;
    state state_ = state::field_start;
    bool started_ = false;    // a line is in hand
    bool finished_ = false;   // finish() has counted what was left
    bool content_ = false;    // it holds more than its line end
    long quote_line_ = 0;     // where the open quoted field began
    bool limit_hit_ = false;  // text_run() took a "" or LF that put the line over its limit
    bool high_ = false;       // a surrogate pair's first half was left out: its second goes with it
    long dropped_ = 0;
    // The GBK text of the line in hand, its fields one after another: line_ is kept larger
    // than what a piece can add, so that runs are written without a check per byte.
    std::string line_;
    size_t length_ = 0;           // bytes of line_ used
    std::vector<size_t> starts_;  // where each field of the line begins in line_
    size_t used_ = 0;             // fields of the line in hand
    // Characters left out of field dropped_field_ of the line in hand (NO_FIELD: none yet).
    static constexpr size_t NO_FIELD = static_cast<size_t>(-1);
    size_t dropped_field_ = NO_FIELD;
    long field_dropped_ = 0;
};
