// Links against the picture library alone: it must build without the store's SQLite, the
// records' cJSON and the patterns' PCRE2, and without the image library, which it opens when the
// first picture above the limit comes. Run, it shrinks a picture it writes itself (a BMP, which
// only the image library reads) and checks that the library was mapped only then.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/full_size_address.h"
#include "picture/image_library.h"
#include "picture/normalise_image.h"

namespace {

constexpr int SIDE = 640;  // 24-bit pixels: 1.2 MB, above IMAGE_SIZE_LIMIT

bool library_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(image_library_file()) != std::string::npos;
}

void put32(std::vector<unsigned char>& out, size_t at, unsigned value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A bottom-up 24-bit BMP with a gradient, so that its JPEG is neither empty nor noise.
bool write_bmp(const char* path) {
    const unsigned row = SIDE * 3, pixels = row * SIDE, header = 54;
    std::vector<unsigned char> file(header + pixels, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, header + pixels);
    put32(file, 10, header);
    put32(file, 14, 40);
    put32(file, 18, SIDE);
    put32(file, 22, SIDE);
    file[26] = 1;
    file[28] = 24;
    put32(file, 34, pixels);
    for (unsigned y = 0; y < SIDE; ++y)
        for (unsigned x = 0; x < SIDE; ++x) {
            unsigned char* p = &file[header + y * row + x * 3];
            p[0] = static_cast<unsigned char>(x * 255 / SIDE);
            p[1] = static_cast<unsigned char>(y * 255 / SIDE);
            p[2] = static_cast<unsigned char>((x ^ y) & 0xff);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

int fail(const char* what) {
    fprintf(stderr, "picture_alone: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    image_size scaled{};
    if (normalise_image("/nonexistent/picture.jpg", 1, &scaled) != NORMALISE_UNCHANGED)
        return fail("a missing file was changed");
    if (full_size_address("http://img.example/a.jpg_60x60.jpg") != "http://img.example/a.jpg")
        return fail("full-size address");
    char path[] = "/tmp/picture-alone-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return fail("no temporary file");
    fclose(fdopen(fd, "w"));
    const bool written = write_bmp(path);
    // A picture within the limit does not need the library.
    const bool early =
        library_mapped() ||
        normalise_image(path, IMAGE_SIZE_LIMIT * 4, &scaled) != NORMALISE_UNCHANGED ||
        library_mapped();
    oversize_fault fault = oversize_fault::none;
    const normalise_result result = normalise_image(path, IMAGE_SIZE_LIMIT, &scaled, &fault);
    std::ifstream shrunk(path, std::ios::binary | std::ios::ate);
    const long bytes = static_cast<long>(shrunk.tellg());
    unsigned char start[3] = {};
    shrunk.seekg(0);
    shrunk.read(reinterpret_cast<char*>(start), 3);
    remove(path);
    if (!written) return fail("the BMP could not be written");
    if (early) return fail("the image library was opened before a picture needed it");
    if (result != NORMALISE_REWRITTEN || fault != oversize_fault::none)
        return fail("the BMP was not rewritten");
    if (!library_mapped()) return fail("the image library is not mapped after the shrink");
    if (bytes <= 0 || bytes > IMAGE_SIZE_LIMIT || memcmp(start, "\xff\xd8\xff", 3) != 0)
        return fail("the result is no JPEG within the limit");
    printf("shrunk to %ld bytes through %s\n", bytes, image_library_file());
    return 0;
}
