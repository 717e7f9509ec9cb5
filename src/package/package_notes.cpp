/*
 * Turns the marks a decoder left in a line's fields into notes, sorts these in among the parser's
 * quote notes and words each one as a message; the sort has to come after the marks are taken,
 * since their notes go to the end of the list.
 */
#include "package/package_notes.h"

#include <algorithm>
#include <cstring>

#include "util/gbk.h"

size_t gbk_char_count(const char* text, size_t size) {
    size_t chars = 0;
    // Counting has to start at a character's first byte: a second byte can look like a character
    // of its own.
    for (size_t i = 0; i < size; i += gbk_char_length(text, i, size)) chars++;
    return chars;
}

long take_dropped_marks(std::vector<std::string>* fields, std::vector<field_note>* notes) {
    long taken = 0;
    for (size_t k = 0; k < fields->size(); k++) {
        std::string& field = (*fields)[k];
        const char* mark =
            static_cast<const char*>(memchr(field.data(), DROPPED_MARK, field.size()));
        if (!mark) continue;
        // The place is counted before the erase below moves any text: "a", mark, "b", mark gives
        // position 2 and count 2, and leaves "ab".
        const size_t first = static_cast<size_t>(mark - field.data());
        const long position = static_cast<long>(gbk_char_count(field.data(), first)) + 1;
        // A mark is never the second byte of a character (those are 0x40 to 0xFE).
        const auto end = std::remove(field.begin() + static_cast<std::ptrdiff_t>(first),
                                     field.end(), DROPPED_MARK);
        const long count = static_cast<long>(field.end() - end);
        field.erase(end, field.end());
        notes->push_back({note_kind::dropped, k, position, count});
        taken += count;
    }
    return taken;
}

void order_notes(std::vector<field_note>* notes) {
    std::stable_sort(notes->begin(), notes->end(), [](const field_note& a, const field_note& b) {
        if (a.field != b.field) return a.field < b.field;
        // At one place, dropped sorts before unpaired_quote, as the enum declares them.
        return a.position != b.position ? a.position < b.position : a.kind < b.kind;
    });
}

std::string note_reason(const field_note& note, const char* encoding_name) {
    const std::string at = "第 " + std::to_string(note.position) + " 个字符";
    // For several characters the text gives only the first one's place and the total.
    const bool several = note.count > 1;
    if (note.kind == note_kind::unpaired_quote)
        return at +
               (several ? "起有 " + std::to_string(note.count) + " 个不成对的引号"
                        : "是不成对的引号") +
               "，已作为文字保留";
    return at + (several ? "起有 " + std::to_string(note.count) + " 个字符" : "") +
           "不能用 GBK 表示（或不是 " + encoding_name + " 字符），已略去";
}
