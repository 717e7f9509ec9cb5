// The normalisation of a downloaded picture under a byte limit, with the image library on a
// small memory budget. The first byte sets the limit as a share of the file's size, the rest is
// the file.
#include <wand/MagickWand.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/normalise_image.h"
#include "support.h"

namespace {

// The image library's budget here: small, so that hostile sizes meet its limits quickly.
constexpr MagickSizeType FUZZ_MAGICK_MEMORY = 64ull << 20;
constexpr MagickSizeType FUZZ_MAGICK_SIDE = 2048;
constexpr MagickSizeType FUZZ_MAGICK_AREA = 2048ull * 2048;
constexpr MagickSizeType FUZZ_MAGICK_IMAGES = 4;

std::vector<unsigned char> file_bytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        MagickWandGenesis();
        MagickSetResourceLimit(MemoryResource, FUZZ_MAGICK_MEMORY);
        MagickSetResourceLimit(MapResource, FUZZ_MAGICK_MEMORY);
        MagickSetResourceLimit(DiskResource, FUZZ_MAGICK_MEMORY);
        MagickSetResourceLimit(WidthResource, FUZZ_MAGICK_SIDE);
        MagickSetResourceLimit(HeightResource, FUZZ_MAGICK_SIDE);
        MagickSetResourceLimit(AreaResource, FUZZ_MAGICK_AREA);
        MagickSetResourceLimit(ListLengthResource, FUZZ_MAGICK_IMAGES);
        MagickSetResourceLimit(ThreadResource, 1);
        return fuzz_scratch_dir() + "/picture.jpg";
    }();
    if (size < 2) return 0;
    const long file_size = static_cast<long>(size - 1);
    // At least a byte: the program's limit is IMAGE_SIZE_LIMIT, and none is below one byte.
    const long limit = std::max(1L, file_size * (data[0] % 100 + 1) / 101);
    FILE* file = fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(fwrite(data + 1, 1, size - 1, file) == size - 1);
    FUZZ_CHECK(fclose(file) == 0);

    image_size scaled;
    const int result = normalise_image(path.c_str(), limit, &scaled);
    const std::vector<unsigned char> after = file_bytes(path);
    FUZZ_CHECK(result >= 0 && result <= 2);
    if (result == 0) {
        // Left as it was, byte for byte.
        FUZZ_CHECK(after.size() == size - 1 && std::equal(after.begin(), after.end(), data + 1));
    } else {
        // Replaced by a whole JPEG within the limit.
        FUZZ_CHECK(static_cast<long>(after.size()) <= limit);
        FUZZ_CHECK(after.size() >= 3 && after[0] == 0xFF && after[1] == 0xD8 && after[2] == 0xFF);
        if (result == 2) FUZZ_CHECK(scaled.width >= 1 && scaled.height >= 1);
    }
    return 0;
}
