/*
 * Accepts data whose first two bytes equal one of four fixed pairs.
 */
#include "net/image_signature.h"

bool image_signature_known(const unsigned char* bytes, size_t length) {
    static const unsigned char signatures[][IMAGE_SIGNATURE_BYTES] = {
        {0xFF, 0xD8}, {0x89, 0x50}, {'G', 'I'}, {'B', 'M'}};
    // Keeps the loop from reading past a shorter buffer.
    if (length < IMAGE_SIGNATURE_BYTES) return false;
    for (const auto& s : signatures)
        if (bytes[0] == s[0] && bytes[1] == s[1]) return true;
    return false;
}
