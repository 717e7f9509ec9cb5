#include "package/package_utf16_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "package/package_decode.h"
#include "package/package_item.h"
#include "package/package_utf16_wide.h"

namespace {

// Units of the GBK form table.
constexpr size_t GBK_TABLE_UNITS = 0x10000;
// Bytes a block of sixteen units reads from where it starts: its own 32, and the two units
// after a run that ends at its last.
constexpr size_t BLOCK_READS = 36;
// Bytes beyond the text of a piece that a run may write (a vector's sixteen) before it is cut.
constexpr size_t LINE_SLACK = 16;

// Units are loaded, and GBK forms stored, in the processor's order, which has to be the file's.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "UTF-16LE read in place needs a little-endian processor");

uint16_t unit_at(const unsigned char* s, size_t i) {
    uint16_t unit;  // one load
    memcpy(&unit, s + i, sizeof unit);
    return unit;
}

// Set bits of a block's mask, by bytes: the processor's instruction for it is not assumed, and
// the library's stand-in is a call.
unsigned bits_set(unsigned mask16) {
    static constexpr auto BYTE_BITS = [] {
        std::array<uint8_t, 256> bits{};
        for (unsigned byte = 1; byte < 256; byte++) bits[byte] = bits[byte >> 1] + (byte & 1);
        return bits;
    }();
    return BYTE_BITS[mask16 & 0xFF] + BYTE_BITS[mask16 >> 8 & 0xFF];
}

// `word` without its byte at `place` (0 to 7), the bytes above moved down into its place.
uint64_t without_byte(uint64_t word, unsigned place) {
    const uint64_t below = (uint64_t{1} << (8 * place)) - 1;
    return (word & below) | ((word >> 8) & ~below);
}

// Writes the eight bytes of `word` less those whose bits are set in `dropped` (bit k for byte
// k) at w; returns how many were kept.
unsigned put_eight_less(char* w, uint64_t word, unsigned dropped) {
    unsigned kept = 8;
    // From the highest down, so that the places still to go keep their numbers.
    while (dropped != 0) {
        const unsigned place = 31u - static_cast<unsigned>(__builtin_clz(dropped));
        word = without_byte(word, place);
        dropped &= ~(1u << place);
        kept--;
    }
    memcpy(w, &word, 8);
    return kept;
}

// Four units from s[i] on, the first in the low bits.
uint64_t four_units_at(const unsigned char* s, size_t i) {
    uint64_t units;
    memcpy(&units, s + i, sizeof units);
    return units;
}

// An ASCII unit that is plain text in a quoted field (else '"', LF, NUL steer the parser) or in
// an unquoted one (TAB, LF, CR, NUL).
bool plain_ascii(uint16_t unit, bool quoted) {
    if (unit >= 0x80 || unit == 0 || unit == '\n') return false;
    return quoted ? unit != '"' : unit != '\t' && unit != '\r';
}

// The GBK form of every unit as it lies in memory: the first byte low, the second (never 0) high.
const uint16_t* gbk_bytes_table() {
    static const std::vector<uint16_t> bytes = [] {
        const uint16_t* table = gbk_form_table();
        // One entry more, 0, for the wide step's loads past the last unit.
        std::vector<uint16_t> swapped(GBK_TABLE_UNITS + 1);
        for (size_t unit = 0; unit < GBK_TABLE_UNITS; unit++) {
            const uint16_t form = table[unit];
            swapped[unit] = form >= 0x100 ? static_cast<uint16_t>(form >> 8 | form << 8) : form;
        }
        return swapped;
    }();
    return bytes.data();
}

}  // namespace

utf16_parser::utf16_parser(bool wide)
    : table_(gbk_form_table()), bytes_(gbk_bytes_table()), wide_(wide && wide_blocks_supported()) {}

void utf16_parser::begin_field() {
    if (!started_) {
        started_ = true;
        content_ = false;
        used_ = 0;
        length_ = 0;
        record_line = line_number;
        notes.clear();
        dropped_field_ = NO_FIELD;
    }
    if (used_ == starts_.size())
        starts_.push_back(length_);
    else
        starts_[used_] = length_;
    used_++;
}

// Characters of the field in hand as written, those left out included.
size_t utf16_parser::field_chars() const {
    const size_t start = starts_[used_ - 1];
    return gbk_char_count(line_.data() + start, length_ - start) +
           (dropped_field_ == used_ - 1 ? static_cast<size_t>(field_dropped_) : 0);
}

// The quote before the unit in hand was the text's own: kept, and the field reads on.
void utf16_parser::unpaired_quote() {
    note_character(&notes, note_kind::unpaired_quote, used_ - 1, [&] { return field_chars(); });
    put('"');
    state_ = state::quoted;
}

void utf16_parser::put(uint16_t gbk) {
    char* w = line_.data() + length_;
    if (gbk >= 0x100) {
        w[0] = static_cast<char>(gbk >> 8);
        w[1] = static_cast<char>(gbk & 0xFF);
        length_ += 2;
    } else {
        w[0] = static_cast<char>(gbk);
        length_ += 1;
    }
    content_ = true;
}

bool utf16_parser::over_limit() {
    if (length_ <= PACKAGE_READ_LINE_LIMIT) return false;
    message = line_over_limit_message(record_line);
    return true;
}

parse_step utf16_parser::refuse_nul() {
    message = nul_message(line_number);
    return parse_step::refused;
}

parse_step utf16_parser::end_record(std::vector<std::string>* fields, line_end ending) {
    state_ = state::field_start;
    started_ = false;
    if (!content_) return parse_step::more;  // an empty line
    record_end = ending;
    last_line = ending == line_end::none ? line_number : line_number - 1;
    fields->resize(used_);
    for (size_t k = 0; k < used_; k++) {
        const size_t end = k + 1 < used_ ? starts_[k + 1] : length_;
        if (end == starts_[k])
            (*fields)[k].clear();  // most columns of most items: cheaper than an assign
        else
            (*fields)[k].assign(line_.data() + starts_[k], end - starts_[k]);
    }
    return parse_step::line;
}

// Plain text of quoted and unquoted fields from s[i] on, decoded into the line: runs of ASCII
// eight units at a time, the units from the first other one up to the next ASCII one through
// the table; "" and LF inside quotes, and a TAB after a field that begins another, without
// leaving the loop. Stops at any other unit that steers the parser, at a unit without a GBK
// form (a surrogate among them), at a quote whose next unit is in the next piece and where the
// line is over its limit: unit_step takes those. Returns where it stopped.
size_t utf16_parser::text_run(const unsigned char* s, size_t size, size_t i) {
    char* const base = line_.data();
    char* w = base + length_;
    const uint16_t* const table = table_;
    const uint16_t* const bytes = bytes_;
    long line = line_number;
    bool quoted = state_ == state::quoted;
    bool limit_hit = false;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"'), tab = _mm_set1_epi8('\t');
    const __m128i carriage_return = _mm_set1_epi8('\r');
#endif
    for (;;) {
#ifdef __SSE2__
        // In quotes, TAB and CR are text and '"' is not; outside, the other way round.
        const __m128i stop_a = quoted ? quote : tab;
        const __m128i stop_c = quoted ? line_feed : carriage_return;
        while (i + BLOCK_READS <= size) {
            // A quote first in quotes: most often the end of a field (most fields of an item are
            // empty), taken below without a block.
            if (quoted && unit_at(s, i) == '"') break;
            if (quoted && wide_) {
                // As far as whole wide blocks go; the block they stop at goes on below.
                i = wide_quoted_run(bytes, s, size, i, base, &w, &line);
                if (i + BLOCK_READS > size) break;
            }
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
            // Sixteen units as bytes: ASCII stays itself; a unit from 0x80 to 0x7FFF becomes a
            // byte of 0x80 or more (saturated), one from 0x8000 on a 0. Both stop the run.
            const __m128i narrow = _mm_packus_epi16(low, high);
            // Inside quotes, a block of ASCII text whose quotes all come as "" is taken whole:
            // its pairs kept as one quote each and its LFs counted, without a stop for either.
            if (quoted &&
                _mm_movemask_epi8(_mm_or_si128(narrow, _mm_cmpeq_epi8(narrow, zero))) == 0) {
                uint64_t second = 0;
                const bool paired = second_quotes(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(narrow, quote))),
                    &second);
                const unsigned dropped = static_cast<unsigned>(second);
                const size_t kept = 16 - bits_set(dropped);
                // A block that would put the line over its limit goes unit by unit, where the
                // length is looked at after each "" and LF.
                if (paired && static_cast<size_t>(w - base) + kept <= PACKAGE_READ_LINE_LIMIT) {
                    if (dropped == 0) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), narrow);
                    } else {
                        alignas(16) uint64_t halves[2];
                        _mm_store_si128(reinterpret_cast<__m128i*>(halves), narrow);
                        const unsigned first = put_eight_less(w, halves[0], dropped & 0xFF);
                        put_eight_less(w + first, halves[1], dropped >> 8);
                    }
                    w += kept;
                    i += 32;
                    const unsigned feeds =
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(narrow, line_feed)));
                    if (feeds != 0) line += bits_set(feeds);
                    continue;
                }
            }
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(narrow, zero), _mm_cmpeq_epi8(narrow, stop_a)),
                _mm_or_si128(_mm_cmpeq_epi8(narrow, line_feed), _mm_cmpeq_epi8(narrow, stop_c)));
            const unsigned other =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, narrow)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w), narrow);
            if (other == 0) {
                w += 16;
                i += 32;
                continue;
            }
            const unsigned run = static_cast<unsigned>(__builtin_ctz(other));
            w += run;
            i += 2 * run;
            // A "" or an LF inside quotes, the most of the stops in a description, is taken
            // here and the run goes on after it.
            if (!quoted) break;
            const uint16_t next = unit_at(s, i);
            if (next == '"' && unit_at(s, i + 2) == '"') {
                *w++ = '"';
                i += 4;
            } else if (next == '\n') {
                *w++ = '\n';
                i += 2;
                line++;
            } else {
                break;
            }
            // Where the two-step path looks at the length too.
            if (static_cast<size_t>(w - base) > PACKAGE_READ_LINE_LIMIT) {
                limit_hit = true;
                break;
            }
        }
        if (limit_hit) break;
#endif
        // ASCII short of a vector ...
        while (i + 2 <= size) {
            const uint16_t unit = unit_at(s, i);
            if (!plain_ascii(unit, quoted)) break;
            *w++ = static_cast<char>(unit);
            i += 2;
        }
        if (i + 2 > size) break;
        uint16_t unit = unit_at(s, i);
        if (unit >= 0x80) {
            // ... and other characters with a GBK form: four two-byte forms at a time (Chinese
            // text), else one byte or two without a branch.
            const size_t from = i;
            while (i + 8 <= size) {
                const uint64_t units = four_units_at(s, i);
                const uint64_t a = bytes[units & 0xFFFF], b = bytes[units >> 16 & 0xFFFF];
                const uint64_t c = bytes[units >> 32 & 0xFFFF], d = bytes[units >> 48];
                if (std::min(std::min(a, b), std::min(c, d)) < 0x100) break;
                const uint64_t four = a | b << 16 | c << 32 | d << 48;
                memcpy(w, &four, 8);
                w += 8;
                i += 8;
            }
            for (uint16_t form; i + 2 <= size;) {
                unit = unit_at(s, i);
                if (unit < 0x80 || (form = bytes[unit]) == 0) break;
                memcpy(w, &form, 2);  // its second byte written over next when it has one byte
                w += 1 + (form >= 0x100);
                i += 2;
            }
            if (i == from) break;
            continue;
        }
        // The length is looked at where the two-step path looks at it: before a unit that steers
        // the parser, and after a "" or a quoted LF (their byte counted).
        if (static_cast<size_t>(w - base) > PACKAGE_READ_LINE_LIMIT) break;
        if (quoted && unit == '\n') {
            line++;
            *w++ = '\n';
            i += 2;
            if (static_cast<size_t>(w - base) > PACKAGE_READ_LINE_LIMIT) {
                limit_hit = true;
                break;
            }
            continue;
        }
        size_t tab_at = i;  // where a TAB that ends the field is
        if (quoted) {
            if (unit != '"' || i + 4 > size) break;
            const uint16_t after = unit_at(s, i + 2);
            if (after == '"') {  // "": one quote kept
                *w++ = '"';
                i += 4;
                if (static_cast<size_t>(w - base) > PACKAGE_READ_LINE_LIMIT) {
                    limit_hit = true;
                    break;
                }
                continue;
            }
            if (after != '\t') break;
            tab_at = i + 2;
        } else if (unit != '\t') {
            break;
        }
        // A TAB ends the field: the next begins here when its first unit tells its form.
        if (tab_at + 4 > size) break;
        const uint16_t first = unit_at(s, tab_at + 2);
        if (first >= 0x80 && table[first] == 0) break;
        content_ = true;
        length_ = static_cast<size_t>(w - base);
        begin_field();
        quoted = first == '"';
        i = tab_at + (quoted ? 4 : 2);
        if (quoted) quote_line_ = line;
    }
    if (w != base + length_) content_ = true;
    length_ = static_cast<size_t>(w - base);
    line_number = line;
    state_ = quoted ? state::quoted : state::unquoted;
    limit_hit_ = limit_hit;
    return i;
}

// One unit through the whole machine, as the decoder and the GBK parser would take it. A unit
// that ends a line before it (after a lone CR) is left at *i for the next line.
parse_step utf16_parser::unit_step(const unsigned char* s, size_t* i,
                                   std::vector<std::string>* fields) {
    const uint16_t unit = unit_at(s, *i);
    if (high_) {
        high_ = false;
        // The pair was left out at its first half; any other unit reads as itself.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            *i += 2;
            return parse_step::more;
        }
    }
    if (unit < 0x80) return ascii_step(static_cast<char>(unit), i, fields);
    const uint16_t gbk = table_[unit];
    if (gbk == 0) return dropped_step(i, unit >= 0xD800 && unit <= 0xDBFF ? 2 : 1, fields);
    return text_step(gbk, i, fields);
}

// A character without a GBK form (`units` 2: a surrogate pair's first half) is text that is left
// out, as the decoder's mark is: it begins a field, follows an unpaired quote or ends the line
// after a lone CR like any text.
parse_step utf16_parser::dropped_step(size_t* i, size_t units, std::vector<std::string>* fields) {
    parse_step step = parse_step::more;
    if (!text_begins(fields, &step)) return step;
    content_ = true;
    dropped_++;
    note_character(&notes, note_kind::dropped, used_ - 1, [&] { return field_chars(); });
    if (dropped_field_ != used_ - 1) {
        dropped_field_ = used_ - 1;
        field_dropped_ = 0;
    }
    field_dropped_++;
    high_ = units == 2;
    *i += 2;
    return parse_step::more;
}

parse_step utf16_parser::ascii_step(char c, size_t* i, std::vector<std::string>* fields) {
    switch (state_) {
        case state::field_start:
            begin_field();
            if (c == '"') {
                content_ = true;
                quote_line_ = line_number;
                state_ = state::quoted;
                *i += 2;
            } else {
                state_ = state::unquoted;
            }
            return parse_step::more;
        case state::unquoted:
            if (c != '\t' && c != '\n' && c != '\r' && c != '\0') break;
            if (over_limit()) return parse_step::refused;
            if (c == '\0') return refuse_nul();
            *i += 2;
            if (c == '\t') {
                content_ = true;
                state_ = state::field_start;
            } else if (c == '\r') {
                state_ = state::after_cr;
            } else {
                line_number++;
                return end_record(fields, line_end::lf);
            }
            return parse_step::more;
        case state::quoted:
            if (c == '\0') return refuse_nul();
            if (c == '"') {
                if (over_limit()) return parse_step::refused;
                state_ = state::quote_seen;
                *i += 2;
                return parse_step::more;
            }
            if (c == '\n') {  // the length is looked at with the LF counted, as in text_run()
                line_number++;
                put('\n');
                *i += 2;
                return over_limit() ? parse_step::refused : parse_step::more;
            }
            break;
        case state::quote_seen:
            if (c == '"') {  // "": one quote kept
                state_ = state::quoted;
                break;
            }
            if (c != '\t' && c != '\n' && c != '\r') {
                unpaired_quote();
                if (c == '\0') return refuse_nul();
                break;
            }
            *i += 2;
            if (c == '\n') {
                line_number++;
                return end_record(fields, line_end::lf);
            }
            state_ = c == '\t' ? state::field_start : state::after_cr;
            return parse_step::more;
        case state::after_cr: {
            // CR LF ends a line, and so does a CR alone.
            const bool crlf = c == '\n';
            if (crlf) *i += 2;
            line_number++;
            return end_record(fields, crlf ? line_end::crlf : line_end::cr);
        }
    }
    put(static_cast<uint16_t>(static_cast<unsigned char>(c)));
    *i += 2;
    return parse_step::more;
}

// The move of the machine for a unit of text: it begins a field, follows an unpaired quote, or
// ends the line after a lone CR. True when the unit is text of the field in hand; false when the
// line ended before it (*step: what that gave), the unit left for the next line.
bool utf16_parser::text_begins(std::vector<std::string>* fields, parse_step* step) {
    switch (state_) {
        case state::field_start:
            begin_field();
            state_ = state::unquoted;
            return true;
        case state::quote_seen:
            unpaired_quote();
            return true;
        case state::after_cr:
            line_number++;
            *step = end_record(fields, line_end::cr);
            return false;
        default:
            return true;
    }
}

// A unit with a GBK form beyond ASCII: text wherever the parser takes text.
parse_step utf16_parser::text_step(uint16_t gbk, size_t* i, std::vector<std::string>* fields) {
    parse_step step = parse_step::more;
    if (!text_begins(fields, &step)) return step;
    put(gbk);
    *i += 2;
    return parse_step::more;
}

parse_step utf16_parser::parse(const char* data, size_t size, size_t* at,
                               std::vector<std::string>* fields) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    size_t i = *at;
    const size_t end = i + ((size - i) & ~static_cast<size_t>(1));
    // A unit gives at most two bytes: the line has room for the rest of the piece.
    const size_t need = length_ + (end - i) + LINE_SLACK;
    if (line_.size() < need) line_.resize(std::max(need, line_.size() * 2));
    parse_step step = parse_step::more;
    while (i < end && step == parse_step::more) {
        if (!high_ && (state_ == state::quoted || state_ == state::unquoted)) {
            i = text_run(s, end, i);
            if (limit_hit_) {
                (void)over_limit();
                step = parse_step::refused;
                break;
            }
            if (i == end) break;
        }
        step = unit_step(s, &i, fields);
    }
    if (step == parse_step::more && over_limit()) step = parse_step::refused;
    *at = i;
    return step;
}

parse_step utf16_parser::finish(bool odd_byte, std::vector<std::string>* fields) {
    if (!finished_ && odd_byte) dropped_++;
    finished_ = true;
    high_ = false;
    switch (state_) {
        case state::quoted:
            message = unclosed_quote_message(quote_line_);
            return parse_step::refused;
        case state::field_start:
            if (!started_) return parse_step::end;
            begin_field();  // the empty field after a last TAB
            break;
        case state::after_cr:  // a CR that ends the last line
            line_number++;
            return end_record(fields, line_end::cr) == parse_step::line ? parse_step::line
                                                                        : parse_step::end;
        default:
            break;
    }
    const parse_step step = end_record(fields, line_end::none);
    return step == parse_step::line ? step : parse_step::end;
}
