/*
 * Computes MD5 digests as hex text, formats the current local time and draws pseudo-random
 * numbers. md5_hex feeds whole 64-byte blocks straight from the input to md5_block, then one or
 * two padded blocks from a local buffer, all updating one md5_state. The time text and the random
 * seed both come from clock_now(), so a replaced clock fixes them too. random_between shares
 * rand()'s global state, which seed_random sets.
 */
#include "util/digest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "util/clock.h"

namespace {

// MD5 as RFC 1321 describes it: 64-byte blocks, four rounds of sixteen steps.
struct md5_state {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

constexpr uint32_t SINE_TABLE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int SHIFTS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, as a shift by 32 is undefined; SHIFTS holds 4 to 23.
uint32_t rotate_left(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

void md5_block(md5_state* s, const unsigned char* block) {
    uint32_t words[16];
    // Built byte by byte, the words are little-endian on any host and the block needs no
    // alignment.
    for (int i = 0; i < 16; i++)
        words[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
                   uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = s->a, b = s->b, c = s->c, d = s->d;
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        if (i < 16) {
            // Bitwise choice: c where b has a 1 bit, d where it has a 0.
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round reads all sixteen words in its own order; this one starts 1, 6, 11, since
            // 5 * 16 + 1 = 81 and 81 % 16 = 1.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + rotate_left(a + f + SINE_TABLE[i] + words[g], SHIFTS[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the state from before the block chains the blocks together.
    s->a += a;
    s->b += b;
    s->c += c;
    s->d += d;
}

void store_le32(unsigned char* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// `out` needs 33 bytes: 32 uppercase hex digits and the terminator, which the returned length
// leaves out.
int md5_hex(const void* data, size_t length, char* out) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    md5_state state;
    // For 150 bytes this is 128, leaving 22 for the tail.
    size_t whole = length - length % 64;
    for (size_t i = 0; i < whole; i += 64) md5_block(&state, bytes + i);

    // Padding: a 0x80 byte, zeros to 56 mod 64, then the bit length, little-endian.
    unsigned char tail[128] = {};
    size_t rest = length - whole;
    // Empty input may come with a null pointer, which memcpy must not get even for zero bytes.
    if (rest) memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes need 9 free bytes: a rest of 55 just fits one block, 56
    // takes two.
    size_t tail_length = rest < 56 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; i++)
        tail[tail_length - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    for (size_t i = 0; i < tail_length; i += 64) md5_block(&state, tail + i);

    unsigned char digest[16];
    store_le32(digest, state.a);
    store_le32(digest + 4, state.b);
    store_le32(digest + 8, state.c);
    store_le32(digest + 12, state.d);
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; i++) {
        out[i * 2] = hex[digest[i] >> 4];
        out[i * 2 + 1] = hex[digest[i] & 15];
    }
    out[32] = '\0';
    return 32;
}

int format_time_now(char* out, size_t size, const char* format) {
    if (!out || size == 0) return 0;
    time_t now = clock_now();
    struct tm local;
    localtime_r(&now, &local);
    size_t written = strftime(out, size, format, &local);
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit, so the end
    // is terminated here.
    out[size - 1] = '\0';
    return static_cast<int>(written);
}

void seed_random() {
    srand(static_cast<unsigned>(clock_now()));
}

// Takes the bounds in either order and includes both: for 5 and 3 it adds rand() % 3 to 3, giving
// 3, 4 or 5.
int random_between(int a, int b) {
    long long low = a < b ? a : b;
    long long high = a < b ? b : a;
    // Computed in 64 bits so that the full int range neither overflows nor divides by zero.
    return static_cast<int>(low + static_cast<long long>(rand()) % (high - low + 1));
}
