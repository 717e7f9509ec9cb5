// The JPEG shortcut past the image library: its encodings must be the image library's, byte for
// byte, and every picture it cannot promise that for must be left to the library.
#include <gtest/gtest.h>
#include <wand/MagickWand.h>

#include <string>
#include <vector>

#include "picture/jpeg_direct.h"
#include "picture/jpeg_size_floor.h"
#include "picture/normalise_image.h"
#include "support/export_fixture.h"
#include "support/image_library.h"
#include "support/temp_dir.h"

namespace {

// Writer settings of a generated source: sampling ("2x1"), progressive, density ("300x300"),
// density units ("inch", "cm", else none), colour space ("gray", "cmyk").
struct writer_options {
    const char* sampling = nullptr;
    bool progressive = false;
    double x_density = 0, y_density = 0;
    ResolutionType units = UndefinedResolution;
    ColorspaceType colorspace = sRGBColorspace;
};

// A smooth, photo-like picture (the library's plasma), written as JPEG.
void make_photo(const std::string& path, int width, int height, int quality,
                const writer_options& options = {}) {
    wand_holder w;
    MagickSetSize(w.wand, width, height);
    ASSERT_EQ(MagickReadImage(w.wand, "plasma:fractal"), MagickTrue);
    if (options.sampling) MagickSetOption(w.wand, "jpeg:sampling-factor", options.sampling);
    if (options.progressive) MagickSetInterlaceScheme(w.wand, JPEGInterlace);
    if (options.x_density > 0) {
        MagickSetImageResolution(w.wand, options.x_density, options.y_density);
        MagickSetImageUnits(w.wand, options.units);
    }
    if (options.colorspace != sRGBColorspace)
        MagickTransformImageColorspace(w.wand, options.colorspace);
    MagickSetImageFormat(w.wand, "JPEG");
    MagickSetImageCompressionQuality(w.wand, quality);
    ASSERT_EQ(MagickWriteImage(w.wand, path.c_str()), MagickTrue);
}

int decode(const std::string& bytes, jpeg_picture* picture) {
    return decode_plain_jpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             picture);
}

// A marker segment: FF, the marker, the length, the data.
std::string segment(unsigned char marker, const std::string& data) {
    const size_t length = data.size() + 2;
    return std::string{'\xff', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff)} +
           data;
}

// The file with `extra` inserted before its `nth` start-of-scan marker (1 the first). In a
// progressive file the later ones follow whole scans; entropy data never holds FF DA.
std::string insert_before_scan(const std::string& file, const std::string& extra, int nth) {
    size_t at = 0;
    for (int seen = 0; seen < nth; seen++) {
        at = file.find("\xff\xda", seen ? at + 2 : 0);
        if (at == std::string::npos) return file;
    }
    return file.substr(0, at) + extra + file.substr(at);
}

class jpeg_direct_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MagickWandGenesis(); }
    temp_dir dir;
};

TEST_F(jpeg_direct_test, encodes_byte_for_byte_as_the_image_library) {
    struct source_case {
        const char* name;
        int width, height, quality;
        writer_options options;
    };
    const source_case sources[] = {
        {"4:4:4 (written at 92)", 320, 240, 92, {}},
        {"4:2:0, odd size", 251, 97, 85, {.sampling = "2x2"}},
        {"4:2:2", 160, 120, 95, {.sampling = "2x1"}},
        {"4:4:0", 160, 120, 95, {.sampling = "1x2"}},
        {"progressive", 200, 150, 90, {.progressive = true}},
        {"300 dots per inch",
         120,
         90,
         93,
         {.x_density = 300, .y_density = 300, .units = PixelsPerInchResolution}},
        {"dots per centimetre",
         120,
         90,
         93,
         {.x_density = 118, .y_density = 59, .units = PixelsPerCentimeterResolution}},
        {"aspect only", 120, 90, 93, {.x_density = 2, .y_density = 1}},
        {"one pixel", 1, 1, 97, {}},
        // Long codes in the optimised tables, which the table maker shortens to 16 bits.
        {"large 4:2:0", 1024, 768, 92, {.sampling = "2x2"}},
    };
    for (const source_case& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string path = dir.file("source.jpg");
        make_photo(path, source.width, source.height, source.quality, source.options);
        jpeg_picture picture;
        ASSERT_EQ(decode(file_bytes(path), &picture), 1);
        // Both transforms (above and at 90) and both sides of the 4:4:4 rule of writers.
        for (int quality : {97, 91, 90, 89, 60}) {
            SCOPED_TRACE(quality);
            std::vector<unsigned char> ours;
            ASSERT_EQ(encode_plain_jpeg(picture, quality, &ours), 1);
            EXPECT_EQ(std::string(ours.begin(), ours.end()), library_jpeg(path, quality));
        }
    }
}

TEST_F(jpeg_direct_test, pictures_the_library_writes_differently_are_left_to_it) {
    const std::string path = dir.file("base.jpg");
    make_photo(path, 64, 48, 90, {.progressive = true});
    const std::string plain = file_bytes(path);
    jpeg_picture picture;
    ASSERT_EQ(decode(plain, &picture), 1);

    const std::string gray_path = dir.file("gray.jpg");
    make_photo(gray_path, 64, 48, 90, {.colorspace = GRAYColorspace});
    const std::string cmyk_path = dir.file("cmyk.jpg");
    make_photo(cmyk_path, 64, 48, 90, {.colorspace = CMYKColorspace});
    // Three components, every pixel grey: the library writes it with one.
    jpeg_picture grey = picture;
    for (size_t i = 0; i < grey.rgb.size(); i += 3) grey.rgb[i + 1] = grey.rgb[i + 2] = grey.rgb[i];
    std::vector<unsigned char> grey_bytes;
    ASSERT_EQ(encode_plain_jpeg(grey, 90, &grey_bytes), 1);

    struct left_case {
        const char* name;
        std::string bytes;
    };
    const std::string soi = plain.substr(0, 2), rest = plain.substr(2);
    const left_case cases[] = {
        {"comment", soi + segment(0xfe, "made by hand") + rest},
        {"EXIF", soi + segment(0xe1, std::string("Exif\0\0II*\0", 10)) + rest},
        {"ICC profile", soi + segment(0xe2, std::string("ICC_PROFILE\0\1\1", 14) + "x") + rest},
        {"Adobe", soi + segment(0xee, std::string("Adobe\0\x64\0\0\0\0\1", 12)) + rest},
        {"comment after the first scan", insert_before_scan(plain, segment(0xfe, "late"), 2)},
        {"comment after the last scan", plain.substr(0, plain.size() - 2) + segment(0xfe, "last") +
                                            plain.substr(plain.size() - 2)},
        {"grey throughout", std::string(grey_bytes.begin(), grey_bytes.end())},
        {"one component", file_bytes(gray_path)},
        {"CMYK", file_bytes(cmyk_path)},
        {"cut short", plain.substr(0, plain.size() / 2)},
        {"not a JPEG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x')},
        {"empty", ""},
    };
    for (const left_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.bytes, plain);
        jpeg_picture left;
        EXPECT_EQ(decode(c.bytes, &left), 0);
        EXPECT_TRUE(left.rgb.empty());
    }
}

TEST_F(jpeg_direct_test, the_size_floor_is_below_the_optimised_encoding_and_close_to_it) {
    // Close enough that a step a little over the limit is proven over without its encoding.
    struct floor_case {
        const char* name;
        int width, height;
        writer_options options;
    };
    const floor_case cases[] = {
        {"4:4:4", 320, 240, {}},
        {"4:2:0, odd size", 251, 97, {.sampling = "2x2"}},
        {"4:2:2", 160, 120, {.sampling = "2x1"}},
        {"large 4:4:4", 1024, 768, {}},
        {"one pixel", 1, 1, {}},
    };
    for (const floor_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("source.jpg");
        make_photo(path, c.width, c.height, 95, c.options);
        jpeg_picture picture;
        ASSERT_EQ(decode(file_bytes(path), &picture), 1);
        for (int quality : {93, 88, 75, 52}) {
            SCOPED_TRACE(quality);
            std::vector<unsigned char> optimised;
            ASSERT_EQ(encode_plain_jpeg(picture, quality, &optimised), 1);
            long floor = 0;
            ASSERT_EQ(plain_jpeg_size_floor(picture, quality, &floor), 1);
            EXPECT_LE(floor, static_cast<long>(optimised.size()));
            // Read from the optimised encoding itself, the same symbols give the same floor.
            EXPECT_EQ(optimised_size_floor(optimised.data(), optimised.size()), floor);
            // (A one-pixel file is mostly markers, whose split the floor does not assume.)
            if (c.width > 1) {
                EXPECT_GE(floor, static_cast<long>(optimised.size() * 0.98));
            }
        }
    }
}

TEST_F(jpeg_direct_test, the_size_floor_reads_only_what_it_knows) {
    const std::string path = dir.file("source.jpg");
    make_photo(path, 64, 48, 90);
    const std::string baseline = file_bytes(path);
    make_photo(path, 64, 48, 90, {.progressive = true});
    const std::string progressive = file_bytes(path);
    const auto floor_of = [](const std::string& bytes) {
        return optimised_size_floor(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    bytes.size());
    };
    EXPECT_GT(floor_of(baseline), 0);
    EXPECT_LE(floor_of(baseline), static_cast<long>(baseline.size()));
    const std::string restart_interval = std::string("\xff\xdd\0\x04\0\x01", 6);
    // The frame says 65535 x 65535: the scan runs out long before, and that ends the reading.
    std::string huge = baseline;
    const size_t frame = huge.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    huge.replace(frame + 5, 4, "\xff\xff\xff\xff");
    const std::string cases[] = {
        progressive,
        baseline.substr(0, baseline.size() / 2),  // the scan cut short
        insert_before_scan(baseline, restart_interval, 1),
        huge,
        "",
        std::string(100, '\xff'),
    };
    for (const std::string& bytes : cases) EXPECT_EQ(floor_of(bytes), -1);
}

TEST_F(jpeg_direct_test, normalised_files_are_the_library_encoding_whichever_way_they_went) {
    // A plain file takes the shortcut; with an EXIF block, or under a memory budget too small for
    // the library to optimise its tables, it goes through the image library. Either way the file
    // written is what the library writes at the first quality of the ladder that fits (reported
    // 94: 92, 90, 88, ...).
    const std::string path = dir.file("photo.jpg");
    make_photo(path, 400, 300, 94);
    const std::string plain = file_bytes(path);
    const std::string exif = plain.substr(0, 2) +
                             segment(0xe1, std::string("Exif\0\0MM\0*\0\0\0\x08\0\0", 16)) +
                             plain.substr(2);
    const MagickSizeType budget = MagickGetResourceLimit(MemoryResource);
    // 400 x 300 pixels: the library's copy (0.96 MB) fits, but not with the samples (0.36 MB).
    constexpr MagickSizeType SMALL_BUDGET = 1200000;
    struct route_case {
        const char* name;
        std::string original;
        MagickSizeType budget;
    };
    const route_case cases[] = {{"plain", plain, budget},
                                {"with EXIF", exif, budget},
                                {"small budget", plain, SMALL_BUDGET}};
    for (const route_case& c : cases) {
        SCOPED_TRACE(c.name);
        MagickSetResourceLimit(MemoryResource, c.budget);
        put_file_bytes(path, c.original);
        const std::string at_88 = library_jpeg(path, 88);
        EXPECT_LT(at_88.size(), library_jpeg(path, 90).size());
        const long limit = static_cast<long>(at_88.size());
        EXPECT_GT(static_cast<long>(c.original.size()), limit);
        EXPECT_EQ(normalise_image(path.c_str(), limit), NORMALISE_REWRITTEN);
        EXPECT_EQ(file_bytes(path), at_88);
        MagickSetResourceLimit(MemoryResource, budget);
    }
}

}  // namespace
