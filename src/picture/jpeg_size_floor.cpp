#include "picture/jpeg_size_floor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace {

// Codes up to this length are decoded by one table look-up.
constexpr int LOOKAHEAD_BITS = 10;
constexpr int MAX_CODE_LENGTH = 16;
constexpr int MAX_TABLES = 4;  // per class (DC, AC)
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

// Symbol counts per table, and the extra bits that follow the symbols.
struct symbol_counts {
    std::vector<uint64_t> dc[MAX_TABLES], ac[MAX_TABLES];
    uint64_t extra_bits = 0;
    symbol_counts() {
        for (auto& c : dc) c.assign(256, 0);
        for (auto& c : ac) c.assign(256, 0);
    }
};

bool count_block(scan_bits& bits, const jpeg_layout& layout, const scan_component& c,
                 symbol_counts* counts) {
    const int category = take_symbol(bits, layout.dc[c.dc], true);
    if (category < 0 || category > MAX_DC_CATEGORY) return false;
    counts->dc[c.dc][category]++;
    counts->extra_bits += category;
    const huffman_table& ac = layout.ac[c.ac];
    uint64_t* ac_counts = counts->ac[c.ac].data();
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
        counts->extra_bits += size;
        k += run + 1;
    }
    return true;
}

bool count_scan(const uint8_t* data, size_t length, const jpeg_layout& layout,
                symbol_counts* counts) {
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
uint64_t optimal_code_bits(const std::vector<uint64_t>& counts) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> queue;
    for (uint64_t c : counts)
        if (c) queue.push(c);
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

}  // namespace

long optimised_size_floor(const unsigned char* jpeg, size_t length) {
    jpeg_layout layout;
    if (!read_layout(jpeg, length, &layout)) return -1;
    symbol_counts counts;
    if (!count_scan(jpeg, length, layout, &counts)) return -1;
    uint64_t bits = counts.extra_bits;
    // The optimised tables hold the symbols that occur: at least one DHT marker, and per table
    // its class, 16 counts and the symbols.
    uint64_t tables = 4;
    for (const std::vector<uint64_t>* table_counts : {counts.dc, counts.ac}) {
        for (int t = 0; t < MAX_TABLES; t++) {
            const uint64_t symbols = std::count_if(table_counts[t].begin(), table_counts[t].end(),
                                                   [](uint64_t c) { return c != 0; });
            if (symbols) tables += 17 + symbols;
            bits += optimal_code_bits(table_counts[t]);
        }
    }
    // Every other marker as it is, the scan's bytes without stuffing, and the end marker.
    const uint64_t markers = layout.scan_start - layout.table_bytes + tables + 2;
    return static_cast<long>(markers + (bits + 7) / 8);
}
