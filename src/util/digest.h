// MD5 digest, the log clock text and the bounded random numbers.
#pragma once

#include <cstddef>

// Bytes of a digest's text: 32 hex digits and a NUL.
inline constexpr size_t MD5_HEX_SIZE = 33;
// Writes the RFC 1321 digest as 32 upper-case hex digits and a NUL into out (>= MD5_HEX_SIZE).
int md5_hex(const void* data, size_t length, char* out);
// The local time (from clock_now) in `format` (strftime) into out; 0 when it did not fit.
int format_time_now(char* out, size_t size, const char* format = "%H:%M:%S");
void seed_random();
// A value between the smaller and the larger bound, both included.
int random_between(int a, int b);
