#include "package/package_parser.h"

#include <array>
#include <cstring>
#include <string_view>

#include "package/package_item.h"
#include "util/byte_scan.h"

namespace {

// Bytes that end a run of field text: one table per state.
constexpr std::array<bool, 256> stops(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (char c : bytes) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> UNQUOTED_STOPS = stops(std::string_view("\t\n\r\0", 4));

size_t run_length(const std::array<bool, 256>& table, const char* s, size_t size) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    size_t i = 0;
    while (i < size && !table[u[i]]) i++;
    return i;
}

// Bytes at `s` before the next '"' or LF (all `size` when there is none).
size_t quoted_run(const char* s, size_t size) {
    return find_either_byte(s, 0, size, '"', '\n');
}

}  // namespace

std::string line_over_limit_message(long line) {
    return "第 " + std::to_string(line) + " 行超过 " +
           std::to_string(PACKAGE_READ_LINE_LIMIT >> 20) + " MiB，不能读取";
}

std::string nul_message(long line) {
    return "第 " + std::to_string(line) + " 行有 NUL 字节，这不是文本文件";
}

std::string unclosed_quote_message(long line) {
    return "第 " + std::to_string(line) + " 行开始的带引号字段没有结束：文件在其中被截断";
}

void package_parser::begin_record() {
    started_ = true;
    content_ = false;
    used_ = 0;
    bytes_ = 0;
    record_line = line_number;
    notes.clear();
}

void package_parser::begin_field(std::vector<std::string>* fields) {
    if (used_ == fields->size())
        fields->emplace_back();
    else
        (*fields)[used_].clear();
    used_++;
}

bool package_parser::append(std::vector<std::string>* fields, const char* data, size_t size) {
    if (size == 0) return true;
    content_ = true;
    bytes_ += size;
    if (bytes_ > PACKAGE_READ_LINE_LIMIT) {
        message = line_over_limit_message(record_line);
        return false;
    }
    (*fields)[used_ - 1].append(data, size);
    return true;
}

parse_step package_parser::refuse_nul() {
    message = nul_message(line_number);
    return parse_step::refused;
}

parse_step package_parser::end_record(std::vector<std::string>* fields, line_end ending) {
    state_ = state::field_start;
    started_ = false;
    if (!content_) return parse_step::more;  // an empty line
    fields->resize(used_);
    record_end = ending;
    last_line = ending == line_end::none ? line_number : line_number - 1;
    return parse_step::line;
}

// Each step below reads from s[*i] on, moves *i past what it used and returns more to go on.

parse_step package_parser::field_start(const char* s, size_t* i, std::vector<std::string>* fields) {
    if (!started_) begin_record();
    begin_field(fields);
    if (s[*i] == '"') {
        content_ = true;
        quote_line_ = line_number;
        state_ = state::quoted;
        ++*i;
    } else {
        state_ = state::unquoted;
    }
    return parse_step::more;
}

parse_step package_parser::unquoted(const char* s, size_t size, size_t* i,
                                    std::vector<std::string>* fields) {
    const size_t n = run_length(UNQUOTED_STOPS, s + *i, size - *i);
    if (!append(fields, s + *i, n)) return parse_step::refused;
    *i += n;
    if (*i == size) return parse_step::more;
    const char c = s[(*i)++];
    if (c == '\t') {
        content_ = true;
        state_ = state::field_start;
    } else if (c == '\n') {
        line_number++;
        return end_record(fields, line_end::lf);
    } else if (c == '\r') {
        state_ = state::after_cr;
    } else {
        return refuse_nul();
    }
    return parse_step::more;
}

parse_step package_parser::quoted(const char* s, size_t size, size_t* i,
                                  std::vector<std::string>* fields) {
    // Runs go to the next quote; line breaks stay in the field. Text is appended once per
    // "" (its first quote kept) and at the closing quote, not run by run. The second quote of
    // a "" cut by the end of a piece begins the run after it.
    size_t start = *i;  // text not yet appended
    size_t at = *i + (escaped_quote_ ? 1 : 0);
    escaped_quote_ = false;
    for (;;) {
        at += quoted_run(s + at, size - at);
        if (piece_has_nul && memchr(s + start, '\0', at - start)) return refuse_nul();
        if (at < size && s[at] == '\n') {
            line_number++;
            at++;
            // With a NUL somewhere in the piece, its line is the one it is reported on.
            if (piece_has_nul) {
                if (!append(fields, s + start, at - start)) return parse_step::refused;
                start = at;
            }
            continue;
        }
        if (at + 1 < size && s[at + 1] == '"') {  // "": one quote kept
            if (!append(fields, s + start, at + 1 - start)) return parse_step::refused;
            at += 2;
            start = at;
            continue;
        }
        if (!append(fields, s + start, at - start)) return parse_step::refused;
        if (at == size) {
            *i = at;
            return parse_step::more;
        }
        *i = at + 1;
        state_ = state::quote_seen;
        return parse_step::more;
    }
}

parse_step package_parser::quote_seen(const char* s, size_t* i, std::vector<std::string>* fields) {
    const char c = s[*i];
    if (c == '"') {
        escaped_quote_ = true;  // the quote is the first byte of the next run
        state_ = state::quoted;
        return parse_step::more;
    }
    if (c != '\t' && c != '\n' && c != '\r') {
        // Text after the quote: the quote was the text's own. The field reads on.
        const std::string& text = (*fields)[used_ - 1];
        note_character(&notes, note_kind::unpaired_quote, used_ - 1,
                       [&] { return gbk_char_count(text.data(), text.size()); });
        if (!append(fields, "\"", 1)) return parse_step::refused;
        state_ = state::quoted;
        return parse_step::more;
    }
    ++*i;
    if (c == '\n') {
        line_number++;
        return end_record(fields, line_end::lf);
    }
    state_ = c == '\t' ? state::field_start : state::after_cr;
    return parse_step::more;
}

parse_step package_parser::parse(std::string_view text, size_t* at,
                                 std::vector<std::string>* fields) {
    const char* s = text.data();
    const size_t size = text.size();
    size_t i = *at;
    parse_step step = parse_step::more;
    while (i < size && step == parse_step::more) {
        switch (state_) {
            case state::field_start:
                step = field_start(s, &i, fields);
                break;
            case state::unquoted:
                step = unquoted(s, size, &i, fields);
                break;
            case state::quoted:
                step = quoted(s, size, &i, fields);
                break;
            case state::quote_seen:
                step = quote_seen(s, &i, fields);
                break;
            case state::after_cr: {
                // CR LF ends a line, and so does a CR alone.
                const bool crlf = s[i] == '\n';
                if (crlf) i++;
                line_number++;
                step = end_record(fields, crlf ? line_end::crlf : line_end::cr);
                break;
            }
        }
    }
    *at = i;
    return step;
}

parse_step package_parser::finish(std::vector<std::string>* fields) {
    switch (state_) {
        case state::quoted:
            message = unclosed_quote_message(quote_line_);
            return parse_step::refused;
        case state::field_start:
            if (!started_) return parse_step::end;
            begin_field(fields);  // the empty field after a last TAB
            break;
        case state::after_cr:  // a CR that ends the last line
            line_number++;
            return end_record(fields, line_end::cr) == parse_step::line ? parse_step::line
                                                                        : parse_step::end;
        default:
            break;
    }
    const parse_step step = end_record(fields, line_end::none);
    return step == parse_step::line ? step : parse_step::end;
}
