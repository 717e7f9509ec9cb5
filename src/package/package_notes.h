// What the parsers of a package text note about a line they read on: characters left out of a
// field and quotes kept as text, each named by its field and its place in it. Both parsers (the
// GBK one and the one pass over UTF-16) note alike, so that their readings stay equal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The byte a decoder into GBK writes where it leaves out a character without a GBK form (or
// bytes that are no character of the encoding): GBK has no 0xFF, so that the parser cuts the
// fields on the text as written and the character leaves its own field only.
inline constexpr char DROPPED_MARK = '\xFF';

enum class note_kind : unsigned char {
    dropped,         // characters without a GBK form left out
    unpaired_quote,  // a quote inside a quoted field followed by text: kept as text
};

// The characters of one kind in one field of a line.
struct field_note {
    note_kind kind;
    size_t field;   // 0-based field of the line
    long position;  // the first one's place in the field, from 1, as the text was written
    long count;     // how many the field holds
};

// Counts one character of `kind` in field `field` into `notes`, whose last notes are of that field
// when it has any: a new note for its first, its place `chars_before()` + 1.
template <class chars_before_type>
void note_character(std::vector<field_note>* notes, note_kind kind, size_t field,
                    const chars_before_type& chars_before) {
    for (auto it = notes->rbegin(); it != notes->rend() && it->field == field; ++it)
        if (it->kind == kind) {
            it->count++;
            return;
        }
    notes->push_back({kind, field, static_cast<long>(chars_before()) + 1, 1});
}

// Characters of the GBK text at `text` (a DROPPED_MARK counts as one).
size_t gbk_char_count(const char* text, size_t size);

// Takes the DROPPED_MARKs out of `fields`, noting them (per field, in field order, after the
// notes the parser made). Returns how many it took.
long take_dropped_marks(std::vector<std::string>* fields, std::vector<field_note>* notes);

// The notes of a line in the order both parsers report them: by field, then place.
void order_notes(std::vector<field_note>* notes);

// What a note says (UTF-8); `encoding_name`: the package's encoding, for dropped characters.
std::string note_reason(const field_note& note, const char* encoding_name);
