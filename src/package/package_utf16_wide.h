// Quoted text of a UTF-16LE package decoded into GBK 32 units at a time with the processor's
// 512-bit instructions, where it has them: the one pass's widest step. Every block it cannot
// take whole (see wide_quoted_block) goes to the narrower steps, which read the same.
#pragma once

#include <cstddef>
#include <cstdint>

// Units of a wide block, and the bytes of UTF-16LE it reads.
inline constexpr size_t WIDE_BLOCK_UNITS = 32;
inline constexpr size_t WIDE_BLOCK_BYTES = 2 * WIDE_BLOCK_UNITS;

// Whether this processor (and its system) runs wide_quoted_block.
bool wide_blocks_supported();

// The 32 units at `s`, inside a quoted field of a line `length` bytes long so far, decoded at
// `w` through `forms` (each unit's GBK form as it lies in memory, first byte low, 0 where there
// is none; one entry more than the units, 0, as a wide load reads past the last). Returns the
// bytes written, with the LFs among the units in `*feeds`; or -1 when the block has to go unit by
// unit: a NUL, a unit without a GBK form, a quote run of odd length (the field's end, or a pair
// the next block completes), or a line the block could put over its limit. Writes up to 64 bytes
// at `w` either way. Only where wide_blocks_supported().
int wide_quoted_block(const uint16_t* forms, const unsigned char* s, size_t length, char* w,
                      long* feeds);
