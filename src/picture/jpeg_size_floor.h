// A lower bound on the size of a JPEG encoding with optimised Huffman tables, from the Huffman
// symbols of its scan: the symbols and their extra bits do not depend on the tables, so their
// counts tell what any encoding of them takes at least: the optimal prefix code for those counts,
// the extra bits, and every marker but the tables. The counts come from the JPEG library's own
// pass over the picture (jpeg_symbol_pass.h) or from any encoding of the same picture read back.
#pragma once

#include <cstddef>
#include <cstdint>

// Huffman table slots of each class (DC, AC).
inline constexpr int JPEG_TABLE_SLOTS = 4;
inline constexpr int JPEG_SYMBOLS = 256;

// The symbols of one scan, counted per table slot. The extra bits that follow each symbol are
// its own: a DC symbol is their count, an AC symbol's low half.
struct jpeg_symbol_counts {
    uint64_t dc[JPEG_TABLE_SLOTS][JPEG_SYMBOLS] = {};
    uint64_t ac[JPEG_TABLE_SLOTS][JPEG_SYMBOLS] = {};
};

// Counts the symbols of one block of a sequential scan: `block` holds its 64 quantised
// coefficients in natural (row) order; `last_dc` the DC coefficient of the component's block
// before it, updated; `dc` and `ac` the counts of the block's tables. The same counts the JPEG
// library gathers for its optimised tables.
void count_block_symbols(const int16_t* block, int* last_dc, uint64_t* dc, uint64_t* ac);

// The fewest bytes an encoding with `counts` can take with optimised Huffman tables, given the
// markers it starts with, up to the start of its scan (`head`, any tables in it not counted).
// `head` must be one baseline frame and one interleaved scan of all its components, without
// restart markers (as the JPEG library writes by default); -1 otherwise.
long size_floor_of(const unsigned char* head, size_t length, const jpeg_symbol_counts& counts);

// The same floor read from any whole encoding of the picture (its symbols decoded with its own
// tables). -1 when it is not one such scan, or its data does not decode.
long optimised_size_floor(const unsigned char* jpeg, size_t length);
