// Finding the next of one or two bytes in text, sixteen bytes at a time, without a call for the
// short distances the parsers look across (a field up to its quote, a tag up to its '=').
#pragma once

#include <cstddef>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The place of the first `a` or `b` in s[from, to), or `to` when there is none (`a` twice for
// one byte).
inline size_t find_either_byte(const char* s, size_t from, size_t to, char a, char b) {
    size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(a), second = _mm_set1_epi8(b);
    for (; i + 16 <= to; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second)));
        if (hits) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    while (i < to && s[i] != a && s[i] != b) i++;
    return i;
}
