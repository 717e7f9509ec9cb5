// The JPEG shortcut: the plain-picture test and decoder on outside files, and for what it takes,
// the encoding and its size floor.
#include <vector>

#include "picture/jpeg_direct.h"
#include "picture/jpeg_size_floor.h"
#include "support.h"

namespace {

// Pictures re-encoded at most, in pixels: larger ones are only decoded, to keep runs fast.
constexpr size_t FUZZ_ENCODE_PIXELS = 512 * 512;
constexpr int FUZZ_QUALITY = 75;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    jpeg_picture picture;
    if (!decode_plain_jpeg(data, size, &picture)) return 0;
    const size_t pixels = size_t(picture.width) * picture.height;
    FUZZ_CHECK(picture.width >= 1 && picture.height >= 1);
    FUZZ_CHECK(pixels <= JPEG_DIRECT_MAX_PIXELS);
    FUZZ_CHECK(picture.rgb.size() == pixels * 3);
    for (int c = 0; c < 3; ++c)
        FUZZ_CHECK(picture.h_sampling[c] >= 1 && picture.h_sampling[c] <= 2 &&
                   picture.v_sampling[c] >= 1 && picture.v_sampling[c] <= 2);
    if (pixels > FUZZ_ENCODE_PIXELS) return 0;

    std::vector<unsigned char> encoded;
    FUZZ_CHECK(encode_plain_jpeg(picture, FUZZ_QUALITY, &encoded) == 1);
    long floor = 0;
    FUZZ_CHECK(plain_jpeg_size_floor(picture, FUZZ_QUALITY, &floor) == 1);
    // The floor is a bound of the encoding, never above it, and the symbols counted in the
    // library's pass are those read back from the encoding.
    FUZZ_CHECK(floor >= 0 && floor <= static_cast<long>(encoded.size()));
    FUZZ_CHECK(optimised_size_floor(encoded.data(), encoded.size()) == floor);
    jpeg_picture again;
    if (decode_plain_jpeg(encoded.data(), encoded.size(), &again)) {
        FUZZ_CHECK(again.width == picture.width && again.height == picture.height);
    }
    return 0;
}
