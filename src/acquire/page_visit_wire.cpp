#include "acquire/page_visit_wire.h"

#include <algorithm>

#include "acquire/page_limits.h"
#include "acquire/page_visit.h"

namespace {

// A text as one line: line breaks and TABs made spaces.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A count of at most `max` written in digits; false when it is none.
bool parse_size(std::string_view text, size_t max, size_t* out) {
    if (!all_digits(text) || text.size() > 9) return false;
    size_t value = 0;
    for (char c : text) value = value * 10 + static_cast<size_t>(c - '0');
    if (value > max) return false;
    *out = value;
    return true;
}

}  // namespace

std::string page_request_line(const std::string& id, const std::string& address) {
    return id + " " + one_line(address) + "\n";
}

bool parse_page_request(std::string_view line, std::string* id, std::string* address) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 >= line.size()) return false;
    if (!all_digits(line.substr(0, space))) return false;
    *id = std::string(line.substr(0, space));
    *address = std::string(line.substr(space + 1));
    return true;
}

std::string page_visit_encode(const page_visit& visit) {
    switch (visit.result) {
        case page_visit::end::failed:
            return "failed " + one_line(visit.address) + "\t" + one_line(visit.error) + "\n";
        case page_visit::end::user_needed:
            return "user " + one_line(visit.address) + "\n";
        case page_visit::end::collected:
            break;
    }
    std::string out =
        "collected " + std::to_string(visit.texts.size()) + " " + one_line(visit.address) + "\n";
    for (const std::string& text : visit.texts)
        out += std::to_string(text.size()) + "\n" + text + "\n";
    return out;
}

void page_visit_reader::fail(const std::string& why) {
    state_ = state::broken;
    error_ = why;
}

// Collects a line up to its "\n" across feeds; true with the line once it is whole.
bool page_visit_reader::take_line(std::string_view bytes, size_t* used, std::string* line) {
    const size_t end = bytes.find('\n', *used);
    const size_t stop = end == std::string_view::npos ? bytes.size() : end;
    line_.append(bytes.substr(*used, stop - *used));
    *used = end == std::string_view::npos ? bytes.size() : end + 1;
    if (line_.size() > PAGE_WIRE_LINE_MAX) {
        fail("浏览器程序的答复行超过 " + std::to_string(PAGE_WIRE_LINE_MAX) + " 字节");
        return false;
    }
    if (end == std::string_view::npos) return false;
    *line = std::move(line_);
    line_.clear();
    return true;
}

void page_visit_reader::head_line(const std::string& line) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (word == "user") {
        visit_.result = page_visit::end::user_needed;
        visit_.address = rest;
        state_ = state::done;
    } else if (word == "failed") {
        const size_t tab = rest.find('\t');
        visit_.result = page_visit::end::failed;
        visit_.address = rest.substr(0, tab);
        visit_.error = tab == std::string::npos ? "" : rest.substr(tab + 1);
        state_ = state::done;
    } else if (word == "collected") {
        const size_t gap = rest.find(' ');
        if (!parse_size(std::string_view(rest).substr(0, gap), PAGE_VISIT_ANSWERS_MAX + 1,
                        &texts_left_))
            return fail("浏览器程序的答复不对: " + line.substr(0, 80));
        visit_.result = page_visit::end::collected;
        visit_.address = gap == std::string::npos ? "" : rest.substr(gap + 1);
        state_ = texts_left_ ? state::length : state::done;
    } else {
        fail("浏览器程序的答复不对: " + line.substr(0, 80));
    }
}

void page_visit_reader::length_line(const std::string& line) {
    if (!parse_size(line, PAGE_TEXT_MAX_BYTES, &text_left_))
        return fail("浏览器程序的答复中文本长度不对: " + line.substr(0, 80));
    visit_.texts.emplace_back();
    visit_.texts.back().reserve(text_left_);
    state_ = state::text;
}

size_t page_visit_reader::feed(std::string_view bytes) {
    size_t used = 0;
    while (used < bytes.size() && state_ != state::done && state_ != state::broken) {
        std::string line;
        switch (state_) {
            case state::head:
                if (take_line(bytes, &used, &line)) head_line(line);
                break;
            case state::length:
                if (take_line(bytes, &used, &line)) length_line(line);
                break;
            case state::text: {
                const size_t n = std::min(text_left_, bytes.size() - used);
                visit_.texts.back().append(bytes.substr(used, n));
                used += n;
                text_left_ -= n;
                if (text_left_ == 0) state_ = state::text_end;
                break;
            }
            case state::text_end:
                if (bytes[used++] != '\n') {
                    fail("浏览器程序的答复中文本后缺少换行");
                    break;
                }
                state_ = --texts_left_ ? state::length : state::done;
                break;
            case state::done:
            case state::broken:
                break;
        }
    }
    return used;
}
