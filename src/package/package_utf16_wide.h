// Quoted text of a UTF-16LE package decoded into GBK 32 units at a time with the processor's
// 512-bit instructions, where it has them: the one pass's widest step. Every block it cannot
// take whole (see wide_quoted_run) goes to the narrower steps, which read the same.
#pragma once

#include <cstddef>
#include <cstdint>

// Units of a wide block, and the bytes of UTF-16LE it reads.
inline constexpr size_t WIDE_BLOCK_UNITS = 32;
inline constexpr size_t WIDE_BLOCK_BYTES = 2 * WIDE_BLOCK_UNITS;

// Whether this processor (and its system) runs wide_quoted_run.
bool wide_blocks_supported();

// Decodes the units of s[i, size) inside a quoted field at *w (the line, begun at `base`), 32 at
// a time through `forms` (each unit's GBK form as it lies in memory, first byte low, 0 where
// there is none; one entry more than the units, 0, as a wide load reads past the last), for as
// long as whole blocks can be taken: up to a NUL, a unit without a GBK form, a quote run of odd
// length (the field's end, or a pair the next block completes), the last whole block, or a block
// that could put the line over its limit. Moves *w past what it wrote, counts the LFs into
// *line and returns where it stopped. Writes up to 64 bytes past *w. Only where
// wide_blocks_supported().
size_t wide_quoted_run(const uint16_t* forms, const unsigned char* s, size_t size, size_t i,
                       const char* base, char** w, long* line);

// The second quote of each "" among the quotes of a block (bit k for unit k) into `*second`, the
// pairs taken from the first quote of each run on, as the parser takes them; false when a quote
// is left without its pair (one that ends the field, or whose pair may be in the next block).
// The narrower steps' blocks use it too.
inline bool second_quotes(uint64_t quotes, uint64_t* second) {
    *second = 0;
    while (quotes != 0) {
        const uint64_t first = quotes & (0 - quotes);
        if ((quotes & first << 1) == 0) return false;
        *second |= first << 1;
        quotes &= ~(first | first << 1);
    }
    return true;
}
