#include "package/package_utf16_wide.h"

#include "package/package_item.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// GCC 12 takes the intrinsics' own "undefined" vectors for uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))

namespace {

// 32 ASCII units: their low bytes, less the second quotes, at w.
WIDE_TARGET int put_ascii(__m512i units, uint32_t keep, char* w) {
    const __m256i narrow = _mm512_cvtepi16_epi8(units);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_maskz_compress_epi8(keep, narrow));
    return _mm_popcnt_u32(keep);
}

// Sixteen units (in the 32-bit lanes of `index`) through the forms, their bytes at w: a
// one-byte form's second byte is 0 and left out, and so are the second quotes (bit k of `drop`
// for unit k). -1 when a unit has no form.
WIDE_TARGET int put_forms(const uint16_t* forms, __m512i index, __mmask16 drop, char* w) {
    // Four bytes from each unit's entry (the table's last entry is there for the last unit).
    const __m512i gathered = _mm512_i32gather_epi32(index, forms, 2);
    const __m256i pairs = _mm512_cvtepi32_epi16(gathered);
    if (_mm256_cmpeq_epi16_mask(pairs, _mm256_setzero_si256()) != 0) return -1;
    const __m256i kept = _mm256_maskz_mov_epi16(static_cast<__mmask16>(~drop), pairs);
    const uint32_t keep = _mm256_test_epi8_mask(kept, kept);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_maskz_compress_epi8(keep, kept));
    return _mm_popcnt_u32(keep);
}

// One block, as wide_quoted_run() takes it: the bytes written at w, or -1.
WIDE_TARGET inline int quoted_block(const uint16_t* forms, const unsigned char* s, char* w,
                                    long* feeds) {
    const __m512i units = _mm512_loadu_si512(s);
    if (_mm512_testn_epi16_mask(units, units) != 0) return -1;  // a NUL
    uint64_t second = 0;
    if (!second_quotes(_mm512_cmpeq_epi16_mask(units, _mm512_set1_epi16('"')), &second)) return -1;
    *feeds = _mm_popcnt_u32(_mm512_cmpeq_epi16_mask(units, _mm512_set1_epi16('\n')));
    if (_mm512_cmpge_epu16_mask(units, _mm512_set1_epi16(0x80)) == 0)
        return put_ascii(units, ~static_cast<uint32_t>(second), w);
    const int low = put_forms(forms, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(units)),
                              static_cast<__mmask16>(second), w);
    if (low < 0) return -1;
    const int high = put_forms(forms, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(units, 1)),
                               static_cast<__mmask16>(second >> 16), w + low);
    return high < 0 ? -1 : low + high;
}

}  // namespace

bool wide_blocks_supported() {
    static const bool supported =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
        __builtin_cpu_supports("popcnt");
    return supported;
}

WIDE_TARGET size_t wide_quoted_run(const uint16_t* forms, const unsigned char* s, size_t size,
                                   size_t i, const char* base, char** w, long* line) {
    char* out = *w;
    long feeds = 0;
    // Two bytes a unit at most: near the limit, the length is looked at unit by unit.
    while (i + WIDE_BLOCK_BYTES <= size &&
           static_cast<size_t>(out - base) + WIDE_BLOCK_BYTES <= PACKAGE_READ_LINE_LIMIT) {
        long block_feeds = 0;
        const int taken = quoted_block(forms, s + i, out, &block_feeds);
        if (taken < 0) break;
        out += taken;
        feeds += block_feeds;
        i += WIDE_BLOCK_BYTES;
    }
    *w = out;
    *line += feeds;
    return i;
}

#else

bool wide_blocks_supported() {
    return false;
}

size_t wide_quoted_run(const uint16_t*, const unsigned char*, size_t, size_t i, const char*, char**,
                       long*) {
    return i;
}

#endif
