#include "picture/jpeg_size_floor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <queue>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Codes up to this length are decoded by one table look-up.
constexpr int LOOKAHEAD_BITS = 10;
constexpr int MAX_CODE_LENGTH = 16;
constexpr int MAX_TABLES = JPEG_TABLE_SLOTS;
constexpr int MAX_SCAN_COMPONENTS = 4;
constexpr int BLOCK_COEFFICIENTS = 64;
constexpr int MAX_DC_CATEGORY = 11;
constexpr int MAX_AC_SIZE = 10;

// One Huffman table, ready for canonical decoding.
struct huffman_table {
    bool defined = false;
    uint8_t symbols[256] = {};
    int maxcode[MAX_CODE_LENGTH + 1] = {};    // largest code of each length; -1 when none
    int valoffset[MAX_CODE_LENGTH + 1] = {};  // symbol index of a code = code + valoffset
    // By the next LOOKAHEAD_BITS bits: the symbol, the bits to drop (its code's, and its extra
    // bits' too when they fit, marked WITH_EXTRA); 0 for longer codes.
    uint16_t look[1 << LOOKAHEAD_BITS] = {};
};

constexpr uint16_t WITH_EXTRA = 0x8000;

// The extra bits that follow a symbol: a DC symbol is their count, an AC symbol's low half.
int extra_bits_of(bool dc, int symbol) {
    return dc ? symbol : symbol & 15;
}

bool build_table(bool dc, const uint8_t counts[MAX_CODE_LENGTH], const uint8_t* symbols, int total,
                 huffman_table* t) {
    *t = huffman_table{};
    for (int i = 0; i < total; i++) t->symbols[i] = symbols[i];
    int index = 0, code = 0;
    for (int length = 1; length <= MAX_CODE_LENGTH; length++) {
        const int count = counts[length - 1];
        t->valoffset[length] = index - code;
        t->maxcode[length] = count ? code + count - 1 : -1;
        if (code + count > (1 << length)) return false;  // more codes than the length allows
        if (length <= LOOKAHEAD_BITS) {
            for (int i = 0; i < count; i++) {
                const int shift = LOOKAHEAD_BITS - length;
                const int first = (code + i) << shift;
                const int symbol = t->symbols[index + i];
                const int with_extra = length + extra_bits_of(dc, symbol);
                const uint16_t entry =
                    with_extra <= LOOKAHEAD_BITS
                        ? static_cast<uint16_t>(WITH_EXTRA | (with_extra << 8) | symbol)
                        : static_cast<uint16_t>((length << 8) | symbol);
                for (int k = 0; k < (1 << shift); k++) t->look[first + k] = entry;
            }
        }
        index += count;
        code = (code + count) << 1;
    }
    t->defined = true;
    return true;
}

// The entropy-coded bits of a scan, with stuffed zero bytes removed. At a marker (or the end)
// it feeds zero bits and counts them, so that reading past the data shows.
struct scan_bits {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buffer = 0;
    int count = 0;         // valid bits, right-aligned in buffer
    uint64_t made_up = 0;  // zero bits fed beyond the data

    void fill() {
        while (count <= 56) {
            unsigned byte = 0;
            if (p < end && !(p[0] == 0xff && (p + 1 >= end || p[1] != 0))) {
                byte = *p;
                p += byte == 0xff ? 2 : 1;
            } else {
                made_up += 8;
            }
            buffer = (buffer << 8) | byte;
            count += 8;
        }
    }
    unsigned peek(int n) const {
        return static_cast<unsigned>(buffer >> (count - n)) & ((1u << n) - 1);
    }
    void drop(int n) { count -= n; }
};

// A code longer than the look-up table's.
[[gnu::noinline]] int decode_long_symbol(scan_bits& bits, const huffman_table& t) {
    for (int length = LOOKAHEAD_BITS + 1; length <= MAX_CODE_LENGTH; length++) {
        const int code = static_cast<int>(bits.peek(length));
        if (code <= t.maxcode[length]) {
            bits.drop(length);
            return t.symbols[t.valoffset[length] + code];
        }
    }
    return -1;
}

// The next symbol, its extra bits taken too; -1 when the data does not decode.
inline int take_symbol(scan_bits& bits, const huffman_table& t, bool dc) {
    if (bits.count < MAX_CODE_LENGTH + MAX_DC_CATEGORY) bits.fill();
    const uint16_t entry = t.look[bits.peek(LOOKAHEAD_BITS)];
    int symbol;
    if (entry) {
        bits.drop((entry >> 8) & 0x1f);
        symbol = entry & 0xff;
        if (entry & WITH_EXTRA) return symbol;
    } else {
        symbol = decode_long_symbol(bits, t);
        if (symbol < 0) return -1;
    }
    const int extra = extra_bits_of(dc, symbol);
    if (extra > MAX_DC_CATEGORY) return -1;
    bits.drop(extra);
    return symbol;
}

struct frame_component {
    int id = 0, h = 1, v = 1;
};

struct scan_component {
    int h = 1, v = 1;
    int dc = 0, ac = 0;  // table slots
};

// What the markers before the scan say.
struct jpeg_layout {
    huffman_table dc[MAX_TABLES], ac[MAX_TABLES];
    std::vector<frame_component> frame;
    int width = 0, height = 0;
    std::vector<scan_component> scan;
    size_t scan_start = 0;
    size_t table_bytes = 0;  // of the DHT segments, markers included
};

unsigned be16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

bool read_tables(const uint8_t* p, const uint8_t* end, jpeg_layout* layout) {
    while (p < end) {
        if (end - p < 17) return false;
        const int table_class = p[0] >> 4, slot = p[0] & 15;
        if (table_class > 1 || slot >= MAX_TABLES) return false;
        int total = 0;
        for (int i = 0; i < MAX_CODE_LENGTH; i++) total += p[1 + i];
        if (total > 256 || end - p < 17 + total) return false;
        huffman_table* t = table_class == 0 ? &layout->dc[slot] : &layout->ac[slot];
        if (!build_table(table_class == 0, p + 1, p + 17, total, t)) return false;
        p += 17 + total;
    }
    return true;
}

bool read_frame(const uint8_t* p, size_t length, jpeg_layout* layout) {
    if (length < 6 || p[0] != 8) return false;
    layout->height = static_cast<int>(be16(p + 1));
    layout->width = static_cast<int>(be16(p + 3));
    const int count = p[5];
    if (count < 1 || count > MAX_SCAN_COMPONENTS || length < 6u + 3u * count) return false;
    for (int i = 0; i < count; i++) {
        const uint8_t* c = p + 6 + 3 * i;
        const int h = c[1] >> 4, v = c[1] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4) return false;
        layout->frame.push_back({c[0], h, v});
    }
    return layout->width > 0 && layout->height > 0;
}

bool read_scan_header(const uint8_t* p, size_t length, jpeg_layout* layout) {
    if (length < 1) return false;
    const size_t count = p[0];
    if (count != layout->frame.size() || length != 1 + 2 * count + 3) return false;
    for (size_t i = 0; i < count; i++) {
        const uint8_t* c = p + 1 + 2 * i;
        const frame_component* f = nullptr;
        for (const frame_component& candidate : layout->frame)
            if (candidate.id == c[0]) f = &candidate;
        const int dc = c[1] >> 4, ac = c[1] & 15;
        if (!f || dc >= MAX_TABLES || ac >= MAX_TABLES || !layout->dc[dc].defined ||
            !layout->ac[ac].defined)
            return false;
        layout->scan.push_back({f->h, f->v, dc, ac});
    }
    const uint8_t* spectral = p + 1 + 2 * count;
    return spectral[0] == 0 && spectral[1] == 63 && spectral[2] == 0;  // baseline
}

// Reads the markers up to the scan. False for anything but one baseline frame and scan.
bool read_layout(const uint8_t* data, size_t length, jpeg_layout* layout) {
    if (length < 4 || data[0] != 0xff || data[1] != 0xd8) return false;
    size_t at = 2;
    bool frame = false;
    while (at + 4 <= length) {
        if (data[at] != 0xff) return false;
        const int marker = data[at + 1];
        const size_t size = be16(data + at + 2);
        if (size < 2 || at + 2 + size > length) return false;
        const uint8_t* body = data + at + 4;
        const size_t body_length = size - 2;
        if (marker == 0xc4) {
            if (!read_tables(body, body + body_length, layout)) return false;
            layout->table_bytes += 2 + size;
        } else if (marker == 0xc0 || marker == 0xc1) {
            if (frame || !read_frame(body, body_length, layout)) return false;
            frame = true;
        } else if ((marker >= 0xc2 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                    marker != 0xcc) ||
                   (marker == 0xdd && body_length >= 2 && be16(body) != 0)) {
            return false;  // progressive, lossless, arithmetic, or restart intervals
        } else if (marker == 0xda) {
            if (!frame || !read_scan_header(body, body_length, layout)) return false;
            layout->scan_start = at + 2 + size;
            return true;
        }
        at += 2 + size;
    }
    return false;
}

bool count_block(scan_bits& bits, const jpeg_layout& layout, const scan_component& c,
                 jpeg_symbol_counts* counts) {
    const int category = take_symbol(bits, layout.dc[c.dc], true);
    if (category < 0 || category > MAX_DC_CATEGORY) return false;
    counts->dc[c.dc][category]++;
    const huffman_table& ac = layout.ac[c.ac];
    uint64_t* ac_counts = counts->ac[c.ac];
    for (int k = 1; k < BLOCK_COEFFICIENTS;) {
        const int symbol = take_symbol(bits, ac, false);
        if (symbol < 0) return false;
        ac_counts[symbol]++;
        const int run = symbol >> 4, size = symbol & 15;
        if (size == 0) {
            if (run == 0) break;  // end of block
            if (run != 15) return false;
            k += 16;
            continue;
        }
        if (size > MAX_AC_SIZE) return false;
        k += run + 1;
    }
    return true;
}

bool count_scan(const uint8_t* data, size_t length, const jpeg_layout& layout,
                jpeg_symbol_counts* counts) {
    scan_bits bits{data + layout.scan_start, data + length};
    int h_max = 1, v_max = 1;
    for (const scan_component& c : layout.scan) {
        h_max = std::max(h_max, c.h);
        v_max = std::max(v_max, c.v);
    }
    // One component alone is coded block by block; several, in units of h x v blocks each.
    const bool single = layout.scan.size() == 1;
    const int unit_w = single ? 8 : 8 * h_max, unit_h = single ? 8 : 8 * v_max;
    const uint64_t units = static_cast<uint64_t>((layout.width + unit_w - 1) / unit_w) *
                           ((layout.height + unit_h - 1) / unit_h);
    for (uint64_t u = 0; u < units; u++) {
        for (const scan_component& c : layout.scan) {
            const int blocks = single ? 1 : c.h * c.v;
            for (int b = 0; b < blocks; b++)
                if (!count_block(bits, layout, c, counts)) return false;
        }
        if (bits.made_up > static_cast<uint64_t>(bits.count)) return false;  // past the data
    }
    return true;
}

// The bits of an optimal prefix code for these counts (Huffman's sum of merged weights); no
// code is shorter than one bit.
uint64_t optimal_code_bits(const uint64_t* counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> queue;
    for (int s = 0; s < JPEG_SYMBOLS; s++)
        if (counts[s]) queue.push(counts[s]);
    if (queue.size() == 1) return queue.top();
    uint64_t bits = 0;
    while (queue.size() > 1) {
        const uint64_t a = queue.top();
        queue.pop();
        const uint64_t b = queue.top();
        queue.pop();
        bits += a + b;
        queue.push(a + b);
    }
    return bits;
}

// The floor from the markers before the scan and the symbols in it.
long floor_of(const jpeg_layout& layout, const jpeg_symbol_counts& counts) {
    uint64_t bits = 0;
    // The optimised tables hold the symbols that occur: at least one DHT marker, and per table
    // its class, 16 counts and the symbols.
    uint64_t tables = 4;
    for (const auto* table_counts : {counts.dc, counts.ac}) {
        for (int t = 0; t < MAX_TABLES; t++) {
            const uint64_t* c = table_counts[t];
            const auto symbols = static_cast<uint64_t>(
                std::count_if(c, c + JPEG_SYMBOLS, [](uint64_t n) { return n != 0; }));
            if (symbols) tables += 17 + symbols;
            bits += optimal_code_bits(c);
            for (int symbol = 0; symbol < JPEG_SYMBOLS; symbol++)
                bits += c[symbol] *
                        static_cast<uint64_t>(extra_bits_of(table_counts == counts.dc, symbol));
        }
    }
    // Every other marker as it is, the scan's bytes without stuffing, and the end marker.
    const uint64_t markers = layout.scan_start - layout.table_bytes + tables + 2;
    return static_cast<long>(markers + (bits + 7) / 8);
}

// Zig-zag position -> natural (row order) position of a block's coefficients.
constexpr uint8_t NATURAL_ORDER[BLOCK_COEFFICIENTS] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct zigzag_of_natural {
    uint8_t at[BLOCK_COEFFICIENTS] = {};
    constexpr zigzag_of_natural() {
        for (int k = 0; k < BLOCK_COEFFICIENTS; k++) at[NATURAL_ORDER[k]] = static_cast<uint8_t>(k);
    }
};
constexpr zigzag_of_natural ZIGZAG;

// Bit n set when the coefficient at natural position n is not zero.
uint64_t nonzero_natural(const int16_t* block) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < BLOCK_COEFFICIENTS; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        const auto ones = static_cast<uint16_t>(~_mm_movemask_epi8(zeros));
        mask |= static_cast<uint64_t>(ones) << i;
    }
#else
    for (int i = 0; i < BLOCK_COEFFICIENTS; i++)
        if (block[i]) mask |= uint64_t{1} << i;
#endif
    return mask;
}

// The bits of a magnitude: its category.
int bit_length(int value) {
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

}  // namespace

void count_block_symbols(const int16_t* block, int* last_dc, uint64_t* dc, uint64_t* ac) {
    const int dc_size = bit_length(block[0] - *last_dc);
    *last_dc = block[0];
    dc[dc_size]++;
    // The AC coefficients that are not zero, in zig-zag order.
    uint64_t natural = nonzero_natural(block) & ~uint64_t{1};
    uint64_t zigzag = 0;
    while (natural) {
        zigzag |= uint64_t{1} << ZIGZAG.at[__builtin_ctzll(natural)];
        natural &= natural - 1;
    }
    int last = 0;
    while (zigzag) {
        const int k = __builtin_ctzll(zigzag);
        zigzag &= zigzag - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16) ac[0xf0]++;
        const int size = bit_length(block[NATURAL_ORDER[k]]);
        ac[(run << 4) | size]++;
        last = k;
    }
    if (last < BLOCK_COEFFICIENTS - 1) ac[0]++;  // end of block
}

long size_floor_of(const unsigned char* head, size_t length, const jpeg_symbol_counts& counts) {
    jpeg_layout layout;
    if (!read_layout(head, length, &layout)) return -1;
    return floor_of(layout, counts);
}

long optimised_size_floor(const unsigned char* jpeg, size_t length) {
    jpeg_layout layout;
    if (!read_layout(jpeg, length, &layout)) return -1;
    jpeg_symbol_counts counts;
    if (!count_scan(jpeg, length, layout, &counts)) return -1;
    return floor_of(layout, counts);
}
