#include "acquire/page_text.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "acquire/page_limits.h"
#include "util/text.h"

namespace {

unsigned char byte_at(std::string_view bytes, size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// The length of the UTF-8 sequence at `i` when it is well formed, else 0.
size_t utf8_sequence(std::string_view bytes, size_t i) {
    const unsigned char lead = byte_at(bytes, i);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    if (byte_at(bytes, i + 1) < low || byte_at(bytes, i + 1) > high) return 0;
    for (size_t k = 2; k < length; k++)
        if ((byte_at(bytes, i + k) & 0xC0) != 0x80) return 0;
    return length;
}

bool same_nocase(std::string_view a, const char* b) {
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The place of `word` in bytes[from, to) without regard to ASCII case, or npos.
size_t find_nocase(std::string_view bytes, const char* word, size_t from, size_t to) {
    const size_t n = strlen(word);
    for (size_t i = from; i + n <= to; i++)
        if (strncasecmp(bytes.data() + i, word, n) == 0) return i;
    return std::string_view::npos;
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The charset named in one tag, bytes[from, to): after "charset", blanks, "=", blanks, a quote.
std::string charset_in_tag(std::string_view bytes, size_t from, size_t to) {
    size_t at = find_nocase(bytes, "charset", from, to);
    if (at == std::string_view::npos) return std::string();
    at += 7;
    while (at < to && bytes[at] == ' ') at++;
    if (at >= to || bytes[at] != '=') return std::string();
    at++;
    while (at < to && (bytes[at] == ' ' || bytes[at] == '"' || bytes[at] == '\'')) at++;
    size_t end = at;
    while (end < to && is_name_char(bytes[end])) end++;
    std::string name(bytes.substr(at, end - at));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

}  // namespace

const char* page_charset_name(page_charset charset) {
    switch (charset) {
        case page_charset::utf8:
            return "UTF-8";
        case page_charset::gbk:
            return "GBK";
        case page_charset::gb18030:
            return "GB18030";
    }
    return "";
}

bool is_utf8_text(std::string_view bytes, bool* non_ascii) {
    *non_ascii = false;
    for (size_t i = 0; i < bytes.size();) {
        if (byte_at(bytes, i) < 0x80) {
            i++;
            continue;
        }
        *non_ascii = true;
        const size_t length = utf8_sequence(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string page_meta_charset(std::string_view bytes) {
    const size_t to = bytes.size() < PAGE_META_SCAN_BYTES ? bytes.size() : PAGE_META_SCAN_BYTES;
    for (size_t at = 0; (at = find_nocase(bytes, "<meta", at, to)) != std::string_view::npos;) {
        size_t end = bytes.find('>', at);
        if (end == std::string_view::npos || end > to) end = to;
        std::string name = charset_in_tag(bytes, at, end);
        if (!name.empty()) return name;
        at = end;
    }
    return std::string();
}

page_charset decide_page_charset(std::string_view bytes) {
    bool non_ascii = false;
    if (is_utf8_text(bytes, &non_ascii)) return page_charset::utf8;
    const std::string meta = page_meta_charset(bytes);
    if (same_nocase(meta, "gb18030")) return page_charset::gb18030;
    return page_charset::gbk;
}

std::string page_text_utf8(std::string_view bytes, page_charset charset) {
    if (bytes.substr(0, UTF8_MARK.size()) == UTF8_MARK) bytes.remove_prefix(UTF8_MARK.size());
    if (charset == page_charset::utf8) return std::string(bytes);
    // A GBK character is one or two bytes and at most three in UTF-8; GB18030's four-byte
    // characters are at most four.
    const size_t size = 2 * bytes.size() + 1;
    std::unique_ptr<char[]> out(new char[size]);
    size_t produced = 0;
    const char* from = charset == page_charset::gb18030 ? "gb18030" : "gbk";
    // A failure leaves what was converted before it: a character cut at the very end.
    (void)text_convert_terminated(from, "utf-8", bytes.data(), bytes.size(), out.get(), size,
                                  &produced);
    return std::string(out.get(), produced);
}
