// Text helpers over zero-terminated byte strings (GBK inside the program) and the one
// encoding conversion through which every change of encoding passes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whitespace is exactly space, TAB, LF and CR.
bool is_space(char c);
// A copy of the text without the whitespace at either end.
std::string trimmed(std::string_view text);
// Whether `text` is one or more ASCII digits and nothing else.
bool all_digits(std::string_view text);
char* trim_right(char* text);
// trim_right, then a pointer to the first non-whitespace byte (leading bytes are skipped).
char* trim(char* text);
// Prefix/suffix tests; an empty prefix or suffix matches only the empty text.
int starts_with(const char* text, const char* prefix);
int starts_with_nocase(const char* text, const char* prefix);
int ends_with(const char* text, const char* suffix);
int ends_with_nocase(const char* text, const char* suffix);
// Appends the UTF-8 bytes of a code point (the caller keeps it at most U+10FFFF).
void append_utf8(std::string* out, unsigned long code_point);
// One tokenizer step: cuts the text at the first byte of `delimiters` in place.
char* split_next(char** cursor, const char* delimiters);
// New heap text with every non-overlapping occurrence replaced, or null when there is none
// (or text/pattern empty). Caller frees.
char* replace_all(const char* text, const char* pattern, const char* replacement);
// Converts with iconv, target suffixed "//IGNORE". Zero-fills output first; returns the
// converter's result, -1 on failure (unknown encoding: output left untouched).
[[nodiscard]] int text_convert(const char* from, const char* to, const char* input,
                               size_t input_length, char* output, size_t output_size,
                               size_t* produced);
// As text_convert, but clears only the byte after the converted ones (when there is room)
// instead of the whole output: for large outputs read up to `produced`.
[[nodiscard]] int text_convert_terminated(const char* from, const char* to, const char* input,
                                          size_t input_length, char* output, size_t output_size,
                                          size_t* produced);
