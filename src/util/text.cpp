#include "util/text.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_space(text[begin])) begin++;
    while (end > begin && is_space(text[end - 1])) end--;
    return std::string(text.substr(begin, end - begin));
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

namespace {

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

// One conversion in progress: the converter and the cursors over input and output.
struct conversion {
    iconv_t converter;
    const char* in;
    size_t in_left;
    char* out;
    size_t out_left;
    size_t irreversible = 0;  // the converter's count of non-reversible conversions
};

// Converts the next `length` input bytes. With //IGNORE the C library drops what it cannot
// convert but reports EILSEQ and may stop at the end of an internal block, so the call is
// repeated until the run is used up. A run that ends inside a character is dropped there
// unless it is the end of the whole input (then the conversion fails, as the library says).
bool convert_run(conversion* c, size_t length, bool last) {
    char* in = const_cast<char*>(c->in);
    size_t in_left = length;
    bool ok = true;
    while (in_left > 0) {
        size_t before = in_left;
        size_t result = iconv(c->converter, &in, &in_left, &c->out, &c->out_left);
        if (result != static_cast<size_t>(-1)) {
            c->irreversible += result;
            continue;
        }
        if (errno == EILSEQ) {
            if (in_left == before) {  // no progress: drop the offending byte ourselves
                in++;
                in_left--;
            }
            continue;
        }
        if (errno == EINVAL && !last) {  // cut character before the next run: dropped
            in += in_left;
            in_left = 0;
            continue;
        }
        ok = false;  // output full, or the input ends inside a character
        break;
    }
    c->in_left -= length - in_left;
    c->in = in;
    return ok;
}

bool same_name(const char* a, const char* b) {
    return a && strcasecmp(a, b) == 0;
}
bool is_utf8(const char* name) {
    return same_name(name, "utf-8") || same_name(name, "utf8");
}
bool is_ascii_superset(const char* name) {
    return is_utf8(name) || same_name(name, "gbk");
}

// Length of the run of bytes below 0x80 at the start of text, sixteen and then eight bytes at
// a time (the ASCII runs of replies are long).
size_t ascii_prefix(const char* text, size_t length) {
    constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
    size_t n = 0;
    while (n + 16 <= length) {
        uint64_t words[2];
        memcpy(words, text + n, 16);
        if ((words[0] | words[1]) & HIGH_BITS) break;
        n += 16;
    }
    while (n + 8 <= length) {
        uint64_t word;
        memcpy(&word, text + n, 8);
        if (word & HIGH_BITS) break;
        n += 8;
    }
    while (n < length && static_cast<unsigned char>(text[n]) < 0x80) n++;
    return n;
}

// Length of the run of bytes from 0x80 up at the start of text, eight bytes at a time.
size_t non_ascii_prefix(const char* text, size_t length) {
    constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
    size_t n = 0;
    while (n + 8 <= length) {
        uint64_t word;
        memcpy(&word, text + n, 8);
        if ((word & HIGH_BITS) != HIGH_BITS) break;
        n += 8;
    }
    while (n < length && static_cast<unsigned char>(text[n]) >= 0x80) n++;
    return n;
}

// From UTF-8 into an encoding that writes ASCII as itself, bytes below 0x80 are whole
// characters that convert to themselves: they are copied, and only the other runs go through
// the converter. Item replies are mostly ASCII markup, so this saves most of the work.
bool convert_with_ascii_runs(conversion* c) {
    while (c->in_left > 0) {
        size_t ascii = ascii_prefix(c->in, c->in_left);
        size_t copied = ascii < c->out_left ? ascii : c->out_left;
        memcpy(c->out, c->in, copied);
        c->in += copied;
        c->in_left -= copied;
        c->out += copied;
        c->out_left -= copied;
        if (copied < ascii) return false;  // output full
        size_t other = non_ascii_prefix(c->in, c->in_left);
        if (other > 0 && !convert_run(c, other, other == c->in_left)) return false;
    }
    return true;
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

void append_utf8(std::string* out, unsigned long cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

iconv_t open_ignoring(const char* from, const char* to) {
    std::string target = std::string(to ? to : "") + "//IGNORE";
    return iconv_open(target.c_str(), from ? from : "");
}

// The last UTF-8 -> ASCII-superset converter of this thread, kept because opening and closing
// one costs about as much as converting a few dozen characters. Only these pairs are kept: they
// have no state beyond the one a reset clears, whereas e.g. a used UTF-16 converter writes no
// byte-order mark again.
struct kept_converter {
    std::string from;
    std::string to;
    iconv_t converter = NO_CONVERTER;
    ~kept_converter() {
        if (converter != NO_CONVERTER) iconv_close(converter);
    }
};

// A converter for one conversion: the kept one (reset) for the kept pairs, else a new one that
// is closed with this object.
class converter_for_call {
  public:
    converter_for_call(const char* from, const char* to, bool keep) : kept_(keep) {
        if (!keep) {
            converter_ = open_ignoring(from, to);
            return;
        }
        thread_local kept_converter slot;
        if (slot.converter == NO_CONVERTER || slot.from != from || slot.to != to) {
            iconv_t fresh = open_ignoring(from, to);
            if (fresh == NO_CONVERTER) return;
            if (slot.converter != NO_CONVERTER) iconv_close(slot.converter);
            slot.converter = fresh;
            slot.from = from;
            slot.to = to;
        } else {
            iconv(slot.converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        }
        converter_ = slot.converter;
    }
    ~converter_for_call() {
        if (!kept_ && converter_ != NO_CONVERTER) iconv_close(converter_);
    }
    converter_for_call(const converter_for_call&) = delete;
    converter_for_call& operator=(const converter_for_call&) = delete;
    iconv_t get() const { return converter_; }

  private:
    bool kept_;
    iconv_t converter_ = NO_CONVERTER;
};

// The conversion behind both entry points; `zero_fill` clears all of the output first,
// otherwise only the byte after the converted ones is cleared (when there is room).
int convert(const char* from, const char* to, const char* input, size_t input_length, char* output,
            size_t output_size, size_t* produced, bool zero_fill) {
    if (produced) *produced = 0;
    bool ascii_runs = is_utf8(from) && is_ascii_superset(to);
    converter_for_call converter(from, to, ascii_runs);
    if (converter.get() == NO_CONVERTER) return -1;
    if (zero_fill) memset(output, 0, output_size);
    conversion c{converter.get(), input, input_length, output, output_size};
    bool done = ascii_runs ? convert_with_ascii_runs(&c) : convert_run(&c, input_length, true);
    // Flush any shift state so stateful targets end cleanly.
    if (done &&
        iconv(converter.get(), nullptr, nullptr, &c.out, &c.out_left) == static_cast<size_t>(-1))
        done = false;
    if (!zero_fill && c.out_left > 0) *c.out = '\0';
    if (produced) *produced = output_size - c.out_left;
    return done ? static_cast<int>(c.irreversible) : -1;
}

}  // namespace

int text_convert(const char* from, const char* to, const char* input, size_t input_length,
                 char* output, size_t output_size, size_t* produced) {
    return convert(from, to, input, input_length, output, output_size, produced, true);
}

int text_convert_terminated(const char* from, const char* to, const char* input,
                            size_t input_length, char* output, size_t output_size,
                            size_t* produced) {
    return convert(from, to, input, input_length, output, output_size, produced, false);
}
