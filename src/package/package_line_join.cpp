#include "package/package_line_join.h"

#include <utility>

#include "package/package_item.h"

namespace {

// A line that is an item by itself: the head's fields, or one more that is empty.
bool whole(const package_record& r, size_t fields) {
    return r.fields.size() == fields || (r.fields.size() == fields + 1 && r.fields.back().empty());
}

size_t field_bytes(const package_record& r) {
    size_t bytes = 0;
    for (const std::string& field : r.fields) bytes += field.size();
    return bytes;
}

const char* line_break(line_end end) {
    switch (end) {
        case line_end::crlf:
            return "\r\n";
        case line_end::cr:
            return "\r";
        default:
            return "\n";
    }
}

std::string lines_named(long first, long last) {
    return first == last ? "这一行"
                         : "第 " + std::to_string(first) + " 至 " + std::to_string(last) + " 行";
}

// The lines first to last (of `fields` fields in all) are no item.
void refuse(std::vector<package_problem>* problems, long first, long last, size_t fields,
            size_t head_fields) {
    problems->push_back({first, "",
                         lines_named(first, last) + (first == last ? "有 " : "接起来有 ") +
                             std::to_string(fields) + " 个字段，表头有 " +
                             std::to_string(head_fields) + " 个，未读取",
                         true});
}

}  // namespace

void line_joiner::hold(package_record* line) {
    std::swap(held_, *line);
    holding_ = true;
}

int line_joiner::take(const source& read, package_record* out) {
    if (!holding_) return read(out);
    std::swap(held_, *out);
    holding_ = false;
    return 1;
}

// Appends next_ to `out`: its first field continues out's last after the line breaks between
// them (empty lines the parser passed over among them), its notes moved to their new places.
void line_joiner::merge(package_record* out) {
    const size_t cut = out->fields.size() - 1;
    std::string& joined = out->fields[cut];
    const long breaks = next_.line - out->last_line;
    const char* text = line_break(out->end);
    const long before = static_cast<long>(gbk_char_count(joined.data(), joined.size())) +
                        breaks * static_cast<long>(std::char_traits<char>::length(text));
    for (long k = 0; k < breaks; k++) joined += text;
    joined += next_.fields[0];
    for (size_t k = 1; k < next_.fields.size(); k++)
        out->fields.push_back(std::move(next_.fields[k]));
    for (field_note note : next_.notes) {
        if (note.field == 0) note.position += before;
        note.field += cut;
        bool counted = false;
        for (field_note& known : out->notes)
            if (known.field == note.field && known.kind == note.kind) {
                known.count += note.count;
                counted = true;
            }
        if (!counted) out->notes.push_back(note);
    }
    out->last_line = next_.last_line;
    out->end = next_.end;
}

int line_joiner::next(const std::vector<std::string>& keys, const source& read, package_record* out,
                      std::vector<package_problem>* problems) {
    const size_t fields = keys.size();
    for (;;) {
        int got = take(read, out);
        if (got <= 0) return got;
        if (whole(*out, fields)) {
            out->fields.resize(fields);
            return 1;
        }
        if (out->fields.size() > fields) {
            refuse(problems, out->line, out->last_line, out->fields.size(), fields);
            continue;
        }
        // Cut short: the lines after it may complete it.
        const size_t cut = out->fields.size() - 1;
        size_t bytes = field_bytes(*out);
        for (;;) {
            got = read(&next_);
            if (got < 0) return -1;
            const size_t joined = out->fields.size() + next_.fields.size() - 1;
            // A line that is an item by itself, or one that would give more fields than the head
            // has, is none of this item's.
            if (got == 0 || whole(next_, fields) || joined > fields + 1 ||
                (joined == fields + 1 && !next_.fields.back().empty())) {
                refuse(problems, out->line, out->last_line, out->fields.size(), fields);
                if (got == 0) return 0;
                hold(&next_);
                break;
            }
            bytes += field_bytes(next_) + static_cast<size_t>(next_.line - out->last_line) * 2;
            if (bytes > PACKAGE_READ_LINE_LIMIT) {
                problems->push_back({out->line, "",
                                     lines_named(out->line, next_.last_line) + "接起来超过 " +
                                         std::to_string(PACKAGE_READ_LINE_LIMIT >> 20) +
                                         " MiB，未读取",
                                     true});
                break;
            }
            merge(out);
            if (joined < fields) continue;
            out->fields.resize(fields);
            const size_t key = cut < keys.size() ? cut : keys.size() - 1;
            problems->push_back({out->line, keys[key],
                                 lines_named(out->line, out->last_line) +
                                     "是一个宝贝：字段中的换行没有加引号，已接起来读取"});
            return 1;
        }
    }
}
