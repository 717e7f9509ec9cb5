// The JPEG size floor against the encoding it stands in for: a product-photo-like picture (the
// image library's plasma, as bench/export_bench.sh makes its large one) decoded once, then in
// paired rounds the optimised encoding and the size floor at the same quality.
// Usage: bench_size_floor [SIDE [QUALITY]]   (default 1600 pixels a side, quality 88)
// Under callgrind (instructions, not time), one of each:
//   valgrind --tool=callgrind --toggle-collect='encode_plain_jpeg*' bench_size_floor --once
//   valgrind --tool=callgrind --toggle-collect='plain_jpeg_size_floor*' bench_size_floor --once
#include <wand/MagickWand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "paired_rounds.h"
#include "picture/jpeg_direct.h"

namespace {

constexpr unsigned long PLASMA_SEED = 2;
constexpr int SOURCE_QUALITY = 92;

// The picture as a JPEG file's bytes, made by the image library.
std::vector<unsigned char> make_photo(int side) {
    SetRandomSecretKey(PLASMA_SEED);
    MagickWand* wand = NewMagickWand();
    MagickSetSize(wand, static_cast<size_t>(side), static_cast<size_t>(side));
    std::vector<unsigned char> bytes;
    if (MagickReadImage(wand, "plasma:fractal") == MagickTrue &&
        MagickBlurImage(wand, 0, 1) == MagickTrue) {
        MagickSetImageFormat(wand, "JPEG");
        MagickSetImageCompressionQuality(wand, SOURCE_QUALITY);
        size_t length = 0;
        unsigned char* blob = MagickGetImageBlob(wand, &length);
        if (blob) bytes.assign(blob, blob + length);
        MagickRelinquishMemory(blob);
    }
    DestroyMagickWand(wand);
    return bytes;
}

double seconds_of(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        fprintf(stderr, "bench_size_floor: the work failed\n");
        exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc > 1 && strcmp(argv[1], "--once") == 0;
    const int first_number = once ? 2 : 1;
    const int side = argc > first_number ? atoi(argv[first_number]) : 1600;
    const int quality = argc > first_number + 1 ? atoi(argv[first_number + 1]) : 88;
    MagickWandGenesis();
    const std::vector<unsigned char> file = make_photo(side);
    jpeg_picture picture;
    if (file.empty() || decode_plain_jpeg(file.data(), file.size(), &picture) != 1) {
        fprintf(stderr, "bench_size_floor: no plain picture made\n");
        return 1;
    }
    std::vector<unsigned char> encoded;
    long floor = 0;
    const auto encode = [&] { return encode_plain_jpeg(picture, quality, &encoded) == 1; };
    const auto probe = [&] { return plain_jpeg_size_floor(picture, quality, &floor) == 1; };
    if (once) {
        const bool done = encode() && probe();
        printf("encoding %zu bytes, floor %ld bytes\n", encoded.size(), floor);
        return done ? 0 : 1;
    }
    print_load("at the start");
    const paired_result r =
        run_paired([&] { return seconds_of(probe); }, [&] { return seconds_of(encode); });
    printf("%dx%d pixels, quality %d: encoding %zu bytes, floor %ld bytes\n", side, side, quality,
           encoded.size(), floor);
    print_paired("size floor vs encoding", "floor", "encoding", r, 1e3, "ms");
    print_load("at the end");
    MagickWandTerminus();
    return 0;
}
