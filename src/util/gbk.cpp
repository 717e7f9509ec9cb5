/*
 * Converts whole texts between UTF-8 and GBK through text_convert, and cuts GBK texts at character
 * boundaries. Both directions share one helper, which first_char_without_gbk also uses to probe
 * single characters. The cutting functions walk from the start of the text, since a GBK trail byte
 * can look like a lead byte.
 */
#include "util/gbk.h"

#include <cstring>

#include "util/text.h"

namespace {

// Any GBK character is at most 3 UTF-8 bytes and any UTF-8 character gives at most 2 GBK
// bytes, so 3 bytes per input byte (plus the terminator) always suffice.
std::string convert(const char* from, const char* to, const char* text) {
    if (!text || !*text) return std::string();
    size_t length = strlen(text);
    std::string out(length * 3 + 1, '\0');
    size_t produced = 0;
    // An error with some output keeps that output: a text that ends inside a character still gives
    // everything before it.
    if (text_convert(from, to, text, length, out.data(), out.size(), &produced) < 0 &&
        produced == 0)
        return std::string();
    out.resize(produced);
    return out;
}

}  // namespace

std::string gbk_from_utf8(const char* utf8) {
    return convert("utf-8", "gbk", utf8);
}

std::string utf8_from_gbk(const char* gbk) {
    return convert("gbk", "utf-8", gbk);
}

size_t gbk_prefix_length(const char* gbk, size_t max_bytes) {
    if (!gbk) return 0;
    size_t n = 0;
    while (gbk[n]) {
        // A lead byte right before the NUL counts as one, so the walk cannot step over the
        // terminator.
        const size_t step = gbk_is_lead(gbk[n]) && gbk[n + 1] ? 2 : 1;
        // With max_bytes 3 and two double-byte characters, n stops at 2.
        if (n + step > max_bytes) break;
        n += step;
    }
    return n;
}

std::string gbk_prefix(const std::string& gbk, size_t max_bytes) {
    return gbk.substr(0, gbk_prefix_length(gbk.c_str(), max_bytes));
}

std::string log_excerpt(const char* gbk) {
    if (!gbk) return std::string();
    const size_t length = strlen(gbk);
    if (length <= LOG_EXCERPT_BYTES) return std::string(gbk, length);
    static const char ellipsis[] = "\xA1\xAD";  // "…" in GBK
    // The mark comes on top of the limit, so a result can have 302 bytes.
    return std::string(gbk, gbk_prefix_length(gbk, LOG_EXCERPT_BYTES)) + ellipsis;
}

std::string first_char_without_gbk(const char* utf8) {
    if (!utf8) return std::string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    for (size_t i = 0; bytes[i];) {
        size_t n = bytes[i] < 0x80 ? 1 : bytes[i] >= 0xF0 ? 4 : bytes[i] >= 0xE0 ? 3 : 2;
        // Only continuation bytes that are present are counted, so a cut sequence stops at the
        // NUL.
        size_t whole = 1;
        while (whole < n && (bytes[i + whole] & 0xC0) == 0x80) whole++;
        const std::string character(utf8 + i, whole);
        // An empty conversion means the converter dropped the character.
        if (bytes[i] >= 0x80 && (whole != n || (bytes[i] & 0xC0) == 0x80 ||
                                 convert("utf-8", "gbk", character.c_str()).empty()))
            return character;
        i += whole;
    }
    return std::string();
}
