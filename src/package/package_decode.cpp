#include "package/package_decode.h"

#include <iconv.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

#include "package/package_notes.h"

namespace {

constexpr unsigned char UTF16LE_MARK[] = {0xFF, 0xFE};
constexpr unsigned char UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
// Without a mark, UTF-16LE shows a zero high byte in at least this share of its units (the TABs
// and line ends of the head alone give more) ...
constexpr size_t UTF16_ZERO_SHARE = 16;
// ... and in at least this many units (a head has more TABs than that; a stray NUL byte of a
// UTF-8 or GBK text does not make it UTF-16) ...
constexpr size_t UTF16_ZERO_UNITS_MIN = 16;
// ... or, in a file read whole, in this many, a line end among them ...
constexpr size_t UTF16_ZERO_UNITS_WHOLE = 2;
// ... and at most one zero low byte for this many zero high bytes.
constexpr size_t UTF16_ZERO_BALANCE = 8;
// The code points below this have one GBK form each in the table; the rest have none.
constexpr uint32_t TABLE_CODE_POINTS = 0x10000;

struct iconv_closer {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// The one UCS-2 unit the converter gives for the `length` bytes at `in`; 0 when it gives none.
uint32_t convert_one(iconv_t raw, const char* in, size_t length) {
    char bytes[2] = {in[0], length > 1 ? in[1] : '\0'};
    unsigned char out[4] = {};
    char* in_at = bytes;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = length, out_left = sizeof out;
    iconv(raw, nullptr, nullptr, nullptr, nullptr);
    if (iconv(raw, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        out_left != 2)
        return 0;
    return out[0] | (out[1] << 8);
}

// Trail bytes of a double-byte GBK code: 0x40 to 0xFE without 0x7F.
constexpr size_t GBK_TRAILS = 0xFE - 0x40;

// The characters of every double-byte code of `lead`, into `table`. The converter is asked in
// one call per run of codes it knows (one it does not know is passed over): some hundred calls
// for the table, not one per code.
void add_lead(iconv_t raw, unsigned lead, uint16_t* table) {
    char in[GBK_TRAILS * 2];
    unsigned trails[GBK_TRAILS];
    size_t count = 0;
    for (unsigned trail = 0x40; trail <= 0xFE; trail++) {
        if (trail == 0x7F) continue;
        in[2 * count] = static_cast<char>(lead);
        in[2 * count + 1] = static_cast<char>(trail);
        trails[count++] = trail;
    }
    const auto put = [&](size_t at, uint32_t code) {
        if (code >= 0x80 && table[code] == 0)
            table[code] = static_cast<uint16_t>(lead << 8 | trails[at]);
    };
    size_t at = 0;
    while (at < count) {
        unsigned char out[GBK_TRAILS * 4];
        char* in_at = in + 2 * at;
        char* out_at = reinterpret_cast<char*>(out);
        size_t in_left = 2 * (count - at), out_left = sizeof out;
        iconv(raw, nullptr, nullptr, nullptr, nullptr);
        const size_t result = iconv(raw, &in_at, &in_left, &out_at, &out_left);
        const size_t done = static_cast<size_t>(in_at - (in + 2 * at)) / 2;
        if ((sizeof out - out_left) != 2 * done) {
            // Not one unit per code: each code of this lead on its own.
            for (; at < count; at++) put(at, convert_one(raw, in + 2 * at, 2));
            return;
        }
        for (size_t k = 0; k < done; k++) put(at + k, out[2 * k] | (out[2 * k + 1] << 8));
        at += done;
        if (result == static_cast<size_t>(-1)) at++;  // a code the converter does not know
    }
}

// GBK form of every code point below TABLE_CODE_POINTS: first byte in the high half, second in
// the low half, or one byte below 0x100; 0 where there is none. ASCII stands for itself. Built once
// from the converter by asking it for the character of every double-byte GBK code.
std::vector<uint16_t> build_gbk_table() {
    std::vector<uint16_t> table(TABLE_CODE_POINTS, 0);
    for (uint32_t c = 1; c < 0x80; c++) table[c] = static_cast<uint16_t>(c);
    iconv_t raw = iconv_open("UCS-2LE", "GBK");
    if (raw == reinterpret_cast<iconv_t>(-1)) return table;
    const std::unique_ptr<void, iconv_closer> handle(raw);
    // Single bytes above ASCII first (the converter's GBK takes 0x80 as the euro sign).
    for (unsigned byte = 0x80; byte <= 0xFF; byte++) {
        const char in = static_cast<char>(byte);
        const uint32_t code = convert_one(raw, &in, 1);
        if (code >= 0x80) table[code] = static_cast<uint16_t>(byte);
    }
    for (unsigned lead = 0x81; lead <= 0xFE; lead++) add_lead(raw, lead, table.data());
    return table;
}

// Bytes of the UTF-8 character that `lead` begins; 0 when it begins none.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point of the `length`-byte UTF-8 character at `s`, or -1 when it is malformed
// (a bad continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
long utf8_decode(const unsigned char* s, size_t length) {
    if (length == 1) return s[0];
    uint32_t code = s[0] & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((s[i] & 0xC0) != 0x80) return -1;
        code = code << 6 | (s[i] & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return -1;
    return static_cast<long>(code);
}

bool valid_utf8(const unsigned char* s, size_t size) {
    size_t i = 0;
    while (i < size) {
        const size_t length = utf8_length(s[i]);
        if (length == 0) return false;
        if (i + length > size) return true;  // cut by the end of the sample
        if (utf8_decode(s + i, length) < 0) return false;
        i += length;
    }
    return true;
}

// `whole`: the bytes are the whole file, so that a few ASCII units decide, a line end among them
// (a small package's TABs and line ends; a text of another encoding has no zero byte, or a
// stray one).
bool looks_utf16le(const unsigned char* s, size_t size, bool whole) {
    size_t high_zero = 0, low_zero = 0, line_ends = 0;
    const size_t units = size / 2;
    for (size_t i = 0; i < units; i++) {
        const unsigned char low = s[2 * i], high = s[2 * i + 1];
        if (high == 0 && low != 0) high_zero++;
        if (low == 0 && high != 0) low_zero++;
        line_ends += high == 0 && (low == '\n' || low == '\r');
    }
    const bool enough = whole ? high_zero >= UTF16_ZERO_UNITS_WHOLE && line_ends > 0
                              : high_zero >= UTF16_ZERO_UNITS_MIN;
    return enough && high_zero * UTF16_ZERO_SHARE >= units &&
           low_zero * UTF16_ZERO_BALANCE <= high_zero;
}

const uint16_t* gbk_table() {
    return gbk_form_table();
}

}  // namespace

const uint16_t* gbk_form_table() {
    static const std::vector<uint16_t> table = build_gbk_table();
    return table.data();
}

package_encoding detect_package_encoding(const char* data, size_t size, size_t* mark_length,
                                         bool whole) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    *mark_length = 0;
    if (size >= sizeof UTF16LE_MARK && memcmp(s, UTF16LE_MARK, sizeof UTF16LE_MARK) == 0) {
        *mark_length = sizeof UTF16LE_MARK;
        return package_encoding::utf16le;
    }
    if (size >= sizeof UTF8_MARK && memcmp(s, UTF8_MARK, sizeof UTF8_MARK) == 0) {
        *mark_length = sizeof UTF8_MARK;
        return package_encoding::utf8;
    }
    if (size > ENCODING_SAMPLE_BYTES) {
        size = ENCODING_SAMPLE_BYTES;
        whole = false;
    }
    if (looks_utf16le(s, size, whole)) return package_encoding::utf16le;
    return valid_utf8(s, size) ? package_encoding::utf8 : package_encoding::gbk;
}

const char* package_encoding_name(package_encoding encoding) {
    switch (encoding) {
        case package_encoding::utf16le:
            return "UTF-16LE";
        case package_encoding::utf8:
            return "UTF-8";
        case package_encoding::gbk:
            break;
    }
    return "GBK";
}

gbk_decoder::gbk_decoder(package_encoding encoding, bool plain)
    : encoding_(encoding), plain_(plain) {
    if (encoding != package_encoding::gbk) (void)gbk_table();
}

char* gbk_decoder::put_code_point(uint32_t code, char* w) {
    const uint16_t gbk = code < TABLE_CODE_POINTS ? gbk_table()[code] : 0;
    if (code == 0) {
        *w++ = '\0';  // kept, so that the reader can refuse it
    } else if (gbk == 0) {
        w = drop(w);
    } else if (gbk < 0x100) {
        *w++ = static_cast<char>(gbk);
    } else {
        *w++ = static_cast<char>(gbk >> 8);
        *w++ = static_cast<char>(gbk & 0xFF);
    }
    return w;
}

void gbk_decoder::feed(const char* data, size_t size, std::string* out) {
    const size_t start = out->size();
    out->resize(start + size + FEED_SLACK);
    out->resize(start + feed_to(data, size, out->data() + start));
}

size_t gbk_decoder::feed_to(const char* data, size_t size, char* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    switch (encoding_) {
        case package_encoding::gbk:
            memcpy(out, data, size);
            return size;
        case package_encoding::utf16le:
            return static_cast<size_t>(
                (plain_ ? feed_utf16_plain(s, size, out) : feed_utf16(s, size, out)) - out);
        case package_encoding::utf8:
            return static_cast<size_t>(feed_utf8(s, size, out) - out);
    }
    return 0;
}

// One unit off the fast paths: a surrogate, a character without a GBK form or with a one-byte
// one, or any unit after a first surrogate. Returns where writing goes on.
char* gbk_decoder::put_unit(uint16_t unit, char* w) {
    if (high_surrogate_) {
        high_surrogate_ = 0;
        // No GBK form beyond U+FFFF: the pair was left out at its first half. Any other unit
        // reads as itself.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return w;
    }
    const uint16_t gbk = gbk_table()[unit];
    if (unit < 0x80) {
        *w++ = static_cast<char>(unit);
        nul_seen_ |= unit == 0;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;
        w = drop(w);
    } else if (gbk >= 0x100) {
        *w++ = static_cast<char>(gbk >> 8);
        *w++ = static_cast<char>(gbk & 0xFF);
    } else if (gbk != 0) {
        *w++ = static_cast<char>(gbk);
    } else {
        w = drop(w);
    }
    return w;
}

char* gbk_decoder::feed_utf16_plain(const unsigned char* s, size_t size, char* w) {
    size_t i = 0;
    if (pending_length_ == 1 && size > 0) {
        w = put_unit(static_cast<uint16_t>(pending_[0] | s[0] << 8), w);
        pending_length_ = 0;
        i = 1;
    }
    for (; i + 1 < size; i += 2) w = put_unit(static_cast<uint16_t>(s[i] | s[i + 1] << 8), w);
    if (i < size) pending_[pending_length_++] = s[i];
    return w;
}

// Runs of ASCII (HTML, addresses, numbers) go eight units at a time; the units from the first
// other one up to the next ASCII one go through the table one by one, with no branch between
// one-byte and two-byte forms. Writes at most 8 bytes beyond the input's size.
char* gbk_decoder::feed_utf16(const unsigned char* s, size_t size, char* w) {
    const uint16_t* table = gbk_table();
    size_t i = 0;
    if (pending_length_ == 1 && size > 0) {
        w = put_unit(static_cast<uint16_t>(pending_[0] | s[0] << 8), w);
        pending_length_ = 0;
        i = 1;
    }
    while (i + 1 < size) {
#ifdef __SSE2__
        const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= size && !high_surrogate_) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Units from 1 to 0x7F: a NUL leaves the run, so that put_unit notes it.
            const __m128i ascii =
                _mm_andnot_si128(_mm_cmpeq_epi16(units, zero),
                                 _mm_cmpeq_epi16(_mm_and_si128(units, high_bits), zero));
            const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ascii)) & 0xFFFF;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(units, units));
            if (other == 0) {
                w += 8;
                i += 16;
                continue;
            }
            const unsigned run = static_cast<unsigned>(__builtin_ctz(other)) / 2;
            w += run;
            i += 2 * run;
            break;
        }
#endif
        // Chinese text two units at a time while both have two-byte forms (ASCII, NUL, one-byte
        // forms and units without a form are below 0x100 in the table) ...
        if (!high_surrogate_) {
            while (i + 3 < size) {
                const uint16_t a = table[s[i] | s[i + 1] << 8], b = table[s[i + 2] | s[i + 3] << 8];
                if (a < 0x100 || b < 0x100) break;
                w[0] = static_cast<char>(a >> 8);
                w[1] = static_cast<char>(a & 0xFF);
                w[2] = static_cast<char>(b >> 8);
                w[3] = static_cast<char>(b & 0xFF);
                w += 4;
                i += 4;
            }
        }
        // ... then one at a time, up to the next ASCII unit (or the end).
        while (i + 1 < size) {
            const uint16_t unit = static_cast<uint16_t>(s[i] | s[i + 1] << 8);
            const uint16_t gbk = table[unit];
            if (unit < 0x80 && unit != 0 && !high_surrogate_) break;
            i += 2;
            if (gbk == 0 || high_surrogate_) {
                w = put_unit(unit, w);
                continue;
            }
            const bool two = gbk >= 0x100;
            w[0] = static_cast<char>(two ? gbk >> 8 : gbk);
            w[1] = static_cast<char>(gbk & 0xFF);  // overwritten next when the form has one byte
            w += 1 + two;
        }
#ifndef __SSE2__
        // ASCII units one by one.
        while (i + 1 < size && !high_surrogate_ && s[i + 1] == 0 && s[i] != 0 && s[i] < 0x80) {
            *w++ = static_cast<char>(s[i]);
            i += 2;
        }
#else
        // A run shorter than a vector at the end of the piece.
        while (i + 1 < size && i + 16 > size && !high_surrogate_ && s[i + 1] == 0 && s[i] != 0 &&
               s[i] < 0x80) {
            *w++ = static_cast<char>(s[i]);
            i += 2;
        }
#endif
    }
    if (i < size) pending_[pending_length_++] = s[i];
    return w;
}

char* gbk_decoder::feed_utf8(const unsigned char* s, size_t size, char* w) {
    size_t i = 0;
    // Completes the character cut at the end of the last piece, dropping what the loop below
    // would drop had the piece not been cut: a byte that continues no character is read again
    // as the start of one (an LF after a broken lead stays an LF), and a malformed character
    // loses each of its bytes.
    while (pending_length_ > 0 && i < size) {
        if ((s[i] & 0xC0) != 0x80) {
            for (size_t k = 0; k < pending_length_; k++) w = drop(w);
            pending_length_ = 0;
            break;
        }
        pending_[pending_length_++] = s[i++];
        if (pending_length_ < utf8_length(pending_[0])) continue;
        const long code = utf8_decode(pending_, pending_length_);
        if (code < 0)
            for (size_t k = 0; k < pending_length_; k++) w = drop(w);
        else
            w = put_code_point(static_cast<uint32_t>(code), w);
        pending_length_ = 0;
    }
    while (i < size) {
        const size_t start = i;
        while (i < size && s[i] < 0x80) i++;
        memcpy(w, s + start, i - start);
        w += i - start;
        if (i == size) break;
        const size_t length = utf8_length(s[i]);
        if (length == 0) {
            w = drop(w);
            i++;
            continue;
        }
        if (i + length > size) {
            // Cut by the end of the piece: the rest waits for the next one, unless a byte of it
            // already shows the character broken (then as below, the lead goes).
            bool continued = true;
            for (size_t k = i + 1; k < size; k++) continued = continued && (s[k] & 0xC0) == 0x80;
            if (continued) {
                memcpy(pending_, s + i, size - i);
                pending_length_ = size - i;
                break;
            }
            w = drop(w);
            i++;
            continue;
        }
        const long code = utf8_decode(s + i, length);
        if (code < 0) {
            w = drop(w);  // one byte, then look again for a character
            i++;
            continue;
        }
        w = put_code_point(static_cast<uint32_t>(code), w);
        i += length;
    }
    return w;
}

void gbk_decoder::finish() {
    // Nothing is written now: what waited counts, outside any field.
    if (pending_length_ > 0) dropped_++;
    pending_length_ = 0;
    high_surrogate_ = 0;
}
