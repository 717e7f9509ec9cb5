// The one conversion of the program's fixed UTF-8 texts (source literals, paths in log lines)
// into GBK, the program's own encoding, and back for display and output.
#pragma once

#include <string>

// GBK form of a UTF-8 text; characters without a GBK form are dropped. Null gives "".
std::string gbk_from_utf8(const char* utf8);
// UTF-8 form of a GBK text. Null gives "".
std::string utf8_from_gbk(const char* gbk);

// The longest prefix of `gbk` that fits `max_bytes` without splitting a double-byte character.
size_t gbk_prefix_length(const char* gbk, size_t max_bytes);
// The same prefix as a text (a NUL ends the text too).
std::string gbk_prefix(const std::string& gbk, size_t max_bytes);
// Whether a byte starts a double-byte character: 0x81 to 0xFE. Any other byte stands alone.
inline bool gbk_is_lead(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b >= 0x81 && b <= 0xFE;
}
// Bytes of the character at `at` of `size` bytes: 2 for a lead byte with a byte after it, else 1.
inline size_t gbk_char_length(const char* text, size_t at, size_t size) {
    return gbk_is_lead(text[at]) && at + 1 < size ? 2 : 1;
}

// Bytes of outside data (titles, addresses, reply excerpts) a log line echoes at most.
inline constexpr size_t LOG_EXCERPT_BYTES = 300;
// `gbk` as a log line may echo it: cut at LOG_EXCERPT_BYTES (never inside a character) with
// "…" appended when it was longer. Null gives "".
std::string log_excerpt(const char* gbk);
inline std::string log_excerpt(const std::string& gbk) {
    return log_excerpt(gbk.c_str());
}

// The first character of a UTF-8 text that has no GBK form (its UTF-8 bytes; a byte that is no
// UTF-8 at all comes back alone), or "" when the whole text converts.
std::string first_char_without_gbk(const char* utf8);
