#include "util/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool same_bytes_nocase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Shared by the four prefix/suffix tests: an empty affix matches only the empty text.
int affix_test(const char* text, const char* affix, bool at_end, bool nocase) {
    if (!text || !affix) return 0;
    size_t text_length = strlen(text);
    size_t affix_length = strlen(affix);
    if (affix_length == 0) return text_length == 0;
    if (affix_length > text_length) return 0;
    const char* start = at_end ? text + text_length - affix_length : text;
    if (nocase) return same_bytes_nocase(start, affix, affix_length);
    return memcmp(start, affix, affix_length) == 0;
}

}  // namespace

char* trim_right(char* text) {
    if (!text) return text;
    size_t length = strlen(text);
    while (length > 0 && is_space(text[length - 1])) text[--length] = '\0';
    return text;
}

char* trim(char* text) {
    if (!text) return text;
    trim_right(text);
    while (is_space(*text)) text++;
    return text;
}

int starts_with(const char* text, const char* prefix) {
    return affix_test(text, prefix, false, false);
}

int starts_with_nocase(const char* text, const char* prefix) {
    return affix_test(text, prefix, false, true);
}

int ends_with(const char* text, const char* suffix) {
    return affix_test(text, suffix, true, false);
}

int ends_with_nocase(const char* text, const char* suffix) {
    return affix_test(text, suffix, true, true);
}

char* split_next(char** cursor, const char* delimiters) {
    if (!cursor || !*cursor) return nullptr;
    char* token = *cursor;
    char* cut = strpbrk(token, delimiters);
    if (cut) {
        *cut = '\0';
        *cursor = cut + 1;
    } else {
        *cursor = nullptr;
    }
    return token;
}

char* replace_all(const char* text, const char* pattern, const char* replacement) {
    if (!text || !*text || !pattern || !*pattern || !replacement) return nullptr;
    size_t pattern_length = strlen(pattern);
    std::string out;
    const char* from = text;
    bool found = false;
    for (const char* hit = strstr(from, pattern); hit; hit = strstr(from, pattern)) {
        found = true;
        out.append(from, hit - from);
        out.append(replacement);
        from = hit + pattern_length;
    }
    if (!found) return nullptr;
    out.append(from);
    char* result = static_cast<char*>(malloc(out.size() + 1));
    if (!result) return nullptr;
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

int text_convert(const char* from, const char* to, const char* input, size_t input_length,
                 char* output, size_t output_size, size_t* produced) {
    if (produced) *produced = 0;
    std::string target = std::string(to ? to : "") + "//IGNORE";
    iconv_t converter = iconv_open(target.c_str(), from ? from : "");
    if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    memset(output, 0, output_size);
    char* in = const_cast<char*>(input);
    size_t in_left = input_length;
    char* out = output;
    size_t out_left = output_size;
    size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    // With //IGNORE the C library reports EILSEQ after dropping characters even though it
    // converted the whole input; only a conversion that stopped early is a failure.
    if (result == static_cast<size_t>(-1) && errno == EILSEQ && in_left == 0) result = 0;
    if (result != static_cast<size_t>(-1)) {
        // Flush any shift state so stateful targets end cleanly.
        if (iconv(converter, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1))
            result = static_cast<size_t>(-1);
    }
    if (produced) *produced = output_size - out_left;
    iconv_close(converter);
    return result == static_cast<size_t>(-1) ? -1 : static_cast<int>(result);
}
