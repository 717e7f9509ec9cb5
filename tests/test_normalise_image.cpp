// Image normalisation: the size limit, animations, unreadable files, transparency and the
// JPEG quality ladder, on images generated here.
#include <gtest/gtest.h>
#include <wand/MagickWand.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "picture/normalise_image.h"
#include "picture/picture_memory.h"
#include "support/export_fixture.h"
#include "support/image_library.h"
#include "support/step_probe.h"
#include "support/temp_dir.h"

namespace {

// RGBA pixels of random noise; the left `clear_columns` columns fully transparent.
std::vector<unsigned char> noise(int width, int height, int clear_columns = 0, unsigned seed = 7) {
    // The fixed seed gives the same pixels on every run, so encoded lengths can be compared
    // between images made by separate calls. Noise also compresses badly, which is what takes
    // small pictures over the limit.
    std::mt19937 random(seed);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; c++) p[c] = static_cast<unsigned char>(random());
            p[3] = x < clear_columns ? 0 : 255;
        }
    }
    return pixels;
}

// Each call adds one more image to the wand, so two calls make an animation. It returns nothing
// because ASSERT_EQ can only be used in a void function.
void add_frame(MagickWand* wand, int width, int height, int clear_columns, unsigned seed) {
    std::vector<unsigned char> pixels = noise(width, height, clear_columns, seed);
    ASSERT_EQ(MagickConstituteImage(wand, width, height, "RGBA", CharPixel, pixels.data()),
              MagickTrue);
}

// Writes a generated image; `quality` 0 leaves the coder's default.
void make_image(const std::string& path, const char* format, int width, int height,
                int clear_columns = 0, int quality = 0, const char* background = nullptr) {
    wand_holder w;
    add_frame(w.wand, width, height, clear_columns, 7);
    // Without clear columns the alpha channel is switched off, so an opaque picture does not count
    // as one with transparency.
    if (clear_columns == 0) MagickSetImageAlphaChannel(w.wand, DeactivateAlphaChannel);
    if (background) {
        PixelWand* colour = NewPixelWand();
        PixelSetColor(colour, background);
        MagickSetImageBackgroundColor(w.wand, colour);
        DestroyPixelWand(colour);
    }
    MagickSetImageFormat(w.wand, format);
    if (quality) MagickSetImageCompressionQuality(w.wand, quality);
    ASSERT_EQ(MagickWriteImage(w.wand, path.c_str()), MagickTrue);
}

// The encoded JPEG length of the file's image at `quality`, as the normaliser computes it.
size_t jpeg_length(const std::string& path, int quality) {
    return library_jpeg(path, quality).size();
}

struct read_back {
    std::string format;
    size_t quality = 0;
    double red = 0, green = 0, blue = 0;  // of pixel (2, 2), 0..1
};

read_back inspect(const std::string& path) {
    read_back result;
    wand_holder w;
    // An unreadable file gives the default values, whose empty format fails the comparison in the
    // caller.
    if (MagickReadImage(w.wand, path.c_str()) != MagickTrue) return result;
    char* format = MagickGetImageFormat(w.wand);
    // The library allocates the format text, so it is copied into the result before being
    // released.
    result.format = format;
    MagickRelinquishMemory(format);
    result.quality = MagickGetImageCompressionQuality(w.wand);
    PixelWand* pixel = NewPixelWand();
    // With clear columns on the left, pixel (2, 2) lies inside the transparent part, so its colour
    // shows what the picture was flattened on.
    MagickGetImagePixelColor(w.wand, 2, 2, pixel);
    result.red = PixelGetRed(pixel);
    result.green = PixelGetGreen(pixel);
    result.blue = PixelGetBlue(pixel);
    DestroyPixelWand(pixel);
    return result;
}

class normalise_image_test : public ::testing::Test {
  protected:
    // The library has to be started before the first wand is made; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { MagickWandGenesis(); }
    temp_dir dir;
};

TEST_F(normalise_image_test, the_limit_is_inclusive) {
    // A real JPEG padded after its end marker to the exact sizes around the limit.
    const std::string base = dir.file("base.jpg");
    make_image(base, "JPEG", 300, 300, 0, 95);
    const std::string jpeg = file_bytes(base);
    // Guards the subtraction below: the padding is the target size less this length, and for a
    // longer picture it would wrap round to a huge count.
    ASSERT_LT(jpeg.size(), 500000u);
    for (long size : {IMAGE_SIZE_LIMIT, IMAGE_SIZE_LIMIT + 1}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("padded.tbi");
        // Decoders stop at the JPEG end marker, so the zeros change the file's length and not its
        // picture.
        const std::string bytes = jpeg + std::string(size - jpeg.size(), '\0');
        put_file_bytes(path, bytes);
        // The result is 0 when the file is left alone, 1 when it is encoded again at its own
        // dimensions and 2 when it is also scaled down.
        const int rewritten = normalise_image(path.c_str(), IMAGE_SIZE_LIMIT);
        const std::string after = file_bytes(path);
        if (size == IMAGE_SIZE_LIMIT) {
            EXPECT_EQ(rewritten, 0);
            EXPECT_EQ(after, bytes);
        } else {
            EXPECT_EQ(rewritten, 1);
            EXPECT_LE(static_cast<long>(after.size()), IMAGE_SIZE_LIMIT);
            EXPECT_EQ(inspect(path).format, "JPEG");
            // The source reports 95 and the first step down is two lower. 93 is enough here,
            // because the excess was only padding.
            EXPECT_EQ(inspect(path).quality, 93u);
        }
    }
}

// The rewritten picture replaces the old one whole, through the shortcut and the library alike;
// a failed replacement leaves the old one and nothing beside it.
TEST_F(normalise_image_test, the_picture_is_replaced_whole_or_not_at_all) {
    const std::string jpeg = dir.file("made.jpg");
    make_image(jpeg, "JPEG", 300, 300, 0, 95);
    const std::string padded = file_bytes(jpeg) + std::string(IMAGE_SIZE_LIMIT, '\0');
    const std::string png = dir.file("made.png");
    make_image(png, "PNG", 500, 500);
    for (const std::string& original : {padded, file_bytes(png)}) {
        temp_dir folder;
        const std::string path = folder.write("a.tbi", original);
        ASSERT_GT(static_cast<long>(original.size()), IMAGE_SIZE_LIMIT);
        {
            step_probe failing(true, replace_step::rename);
            EXPECT_EQ(normalise_image(path.c_str(), IMAGE_SIZE_LIMIT), NORMALISE_UNCHANGED);
        }
        EXPECT_EQ(file_bytes(path), original);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
        step_probe recording;
        EXPECT_EQ(normalise_image(path.c_str(), IMAGE_SIZE_LIMIT), NORMALISE_REWRITTEN);
        EXPECT_EQ(recording.order(), "write sync rename sync_folder");
        EXPECT_LE(static_cast<long>(file_bytes(path).size()), IMAGE_SIZE_LIMIT);
    }
}

TEST_F(normalise_image_test, files_left_as_they_are) {
    const std::string animated = dir.file("animated.gif");
    {
        wand_holder w;
        add_frame(w.wand, 700, 700, 0, 1);
        add_frame(w.wand, 700, 700, 0, 2);
        MagickResetIterator(w.wand);
        while (MagickNextImage(w.wand)) MagickSetImageDelay(w.wand, 20);
        MagickSetFormat(w.wand, "GIF");
        ASSERT_EQ(MagickWriteImages(w.wand, animated.c_str(), MagickTrue), MagickTrue);
    }
    const std::string html = dir.file("page.tbi");
    put_file_bytes(html, "<html>" + std::string(IMAGE_SIZE_LIMIT, ' ') + "</html>");

    // Each says why it stays above the limit.
    const std::pair<std::string, oversize_fault> cases[] = {{animated, oversize_fault::animation},
                                                            {html, oversize_fault::unreadable}};
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        const std::string before = file_bytes(path);
        ASSERT_GT(static_cast<long>(before.size()), IMAGE_SIZE_LIMIT);
        oversize_fault fault = oversize_fault::none;
        EXPECT_EQ(normalise_image(path.c_str(), IMAGE_SIZE_LIMIT, nullptr, &fault),
                  NORMALISE_UNCHANGED);
        EXPECT_EQ(fault, why);
        EXPECT_EQ(file_bytes(path), before);
    }
    oversize_fault fault = oversize_fault::unreadable;
    EXPECT_EQ(normalise_image(dir.file("missing.tbi").c_str(), IMAGE_SIZE_LIMIT, nullptr, &fault),
              0);
    EXPECT_EQ(fault, oversize_fault::none);
}

TEST_F(normalise_image_test, transparency_flattens_on_white_except_png_background) {
    // Both carry a red background colour; only the PNG keeps it under its transparent parts.
    struct flatten_case {
        const char* format;
        bool white;
    };
    for (const flatten_case& c : {flatten_case{"GIF", true}, flatten_case{"PNG", false}}) {
        SCOPED_TRACE(c.format);
        const std::string path = dir.file(std::string("clear.") + c.format);
        make_image(path, c.format, 900, 900, 300, 0, "#FF0000");
        ASSERT_GT(static_cast<long>(file_bytes(path).size()), IMAGE_SIZE_LIMIT);
        EXPECT_EQ(normalise_image(path.c_str(), IMAGE_SIZE_LIMIT), NORMALISE_REWRITTEN);
        const read_back after = inspect(path);
        EXPECT_EQ(after.format, "JPEG");
        EXPECT_GT(after.red, 0.9);
        if (c.white) {
            EXPECT_GT(after.green, 0.9);
            EXPECT_GT(after.blue, 0.9);
        } else {
            EXPECT_LT(after.green, 0.1);
            EXPECT_LT(after.blue, 0.1);
        }
    }
}

TEST_F(normalise_image_test, quality_ladder_from_reported_quality) {
    const std::string source = dir.file("q90.jpg");
    make_image(source, "JPEG", 500, 500, 0, 90);
    const std::string original = file_bytes(source);
    const std::string path = dir.file("q90.tbi");

    // A limit that 88 and 86 miss and 84 meets: written at 84.
    const long fits_84 = static_cast<long>(jpeg_length(source, 84));
    ASSERT_GT(static_cast<long>(jpeg_length(source, 86)), fits_84);
    put_file_bytes(path, original);
    EXPECT_EQ(normalise_image(path.c_str(), fits_84), NORMALISE_REWRITTEN);
    EXPECT_EQ(static_cast<long>(file_bytes(path).size()), fits_84);
    EXPECT_EQ(inspect(path).quality, 84u);

    // Not even 52 fits: the picture is made smaller instead (below).
    const long below_52 = static_cast<long>(jpeg_length(source, 52)) - 1;
    put_file_bytes(path, original);
    image_size scaled;
    EXPECT_EQ(normalise_image(path.c_str(), below_52, &scaled), NORMALISE_SHRUNK);
    EXPECT_LE(static_cast<long>(file_bytes(path).size()), below_52);
    EXPECT_LT(scaled.width, 500u);
}

TEST_F(normalise_image_test, the_search_writes_the_step_a_walk_down_the_ladder_would) {
    // For every step of the ladder as the answer (and for none), a limit that the step meets and
    // the one above misses; the picture's size falls as the quality falls, as the search assumes.
    struct source_case {
        const char* name;
        const char* format;
        int quality;  // of the source; 0: the coder's default
    };
    const source_case sources[] = {{"jpeg reporting 90", "JPEG", 90},
                                   {"png, no quality: the ladder starts at 95", "PNG", 0}};
    for (const source_case& source : sources) {
        SCOPED_TRACE(source.name);
        const std::string original_path = dir.file(std::string("ladder.") + source.format);
        make_image(original_path, source.format, 240, 160, 0, source.quality);
        const std::string original = file_bytes(original_path);
        // Works out the ladder as the normaliser should: two below the reported quality, or 95
        // when the format reports none. Down to the last value above 50 that is 88 to 52 in 19
        // steps for the JPEG, and 95 to 51 in 23 steps for the PNG.
        const int first = source.quality ? source.quality - 2 : 95;
        std::vector<long> lengths;  // per step
        for (int q = first; q > 50; q -= 2)
            lengths.push_back(static_cast<long>(jpeg_length(original_path, q)));
        // Strictly falling lengths are what make each limit below have one answer. With two equal
        // neighbours the higher quality would meet the limit too.
        for (size_t k = 1; k < lengths.size(); k++) ASSERT_LT(lengths[k], lengths[k - 1]);

        // Runs one past the last step on purpose; that extra round stands for no step fitting.
        for (size_t answer = 0; answer <= lengths.size(); answer++) {
            // The limit: exactly the answer's length (the last step's, less one, for none).
            const long limit = answer < lengths.size() ? lengths[answer] : lengths.back() - 1;
            SCOPED_TRACE(answer);
            const std::string path = dir.file("ladder.tbi");
            put_file_bytes(path, original);
            // A source already within the limit would be left untouched and the search would never
            // run.
            ASSERT_GT(static_cast<long>(original.size()), limit);
            image_size scaled;
            const int result = normalise_image(path.c_str(), limit, &scaled);
            if (answer == lengths.size()) {
                EXPECT_EQ(result, 2);
                // Scaling keeps the last quality tried. With all 19 JPEG steps missed, answer is
                // 19 and this gives 88 - 2 x 18 = 52; for the PNG it is 95 - 2 x 22 = 51.
                EXPECT_EQ(inspect(path).quality, static_cast<size_t>(first - 2 * (answer - 1)));
                continue;
            }
            EXPECT_EQ(result, 1);
            EXPECT_EQ(inspect(path).quality, static_cast<size_t>(first - 2 * answer));
            // Equal length, not just a length within the limit: the file must hold the same
            // encoding that was measured for this step.
            EXPECT_EQ(static_cast<long>(file_bytes(path).size()), limit);
        }
    }
}

TEST_F(normalise_image_test, pictures_shrunk_on_many_threads_at_once_are_written_as_alone) {
    // Each thread shrinks its own copy. Through the image library (a PNG), under a memory limit
    // of the library's that holds two pictures (16 bytes a pixel), and one of them with room for
    // its encoder to optimise the tables (3 more), but not both; through the shortcut (a plain
    // JPEG); and with a pictures' budget smaller than one picture, which then go one at a time.
    constexpr int THREADS = 8;
    constexpr int WIDTH = 300, HEIGHT = 200;
    const std::string png = dir.file("noise.png"), jpeg = dir.file("noise.jpg");
    make_image(png, "PNG", WIDTH, HEIGHT);
    make_image(jpeg, "JPEG", WIDTH, HEIGHT, 0, 96);
    struct route_case {
        const char* name;
        std::string source;
        int quality;           // the ladder's step the limit is set at
        double library_bytes;  // per pixel, the library's memory limit; 0: as it is
        int budget_mb;         // the pictures' budget; 0: the default
    };
    const route_case cases[] = {
        {"image library, room for one", png, 91, 18, 0},
        {"shortcut", jpeg, 90, 0, 0},
        {"budget below one picture", png, 91, 0, 1},
    };
    const MagickSizeType library_limit = MagickGetResourceLimit(MemoryResource);
    for (const route_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = library_jpeg(c.source, c.quality);
        const long limit = static_cast<long>(expected.size());
        ASSERT_GT(static_cast<long>(library_jpeg(c.source, c.quality + 2).size()), limit);
        if (c.library_bytes > 0)
            MagickSetResourceLimit(MemoryResource,
                                   static_cast<MagickSizeType>(c.library_bytes * WIDTH * HEIGHT));
        (void)picture_pool_start(c.budget_mb);
        std::vector<std::string> paths;
        for (int t = 0; t < THREADS; t++) {
            paths.push_back(dir.file("copy" + std::to_string(t) + ".tbi"));
            put_file_bytes(paths.back(), file_bytes(c.source));
        }
        std::vector<int> results(THREADS, -1);
        {
            image_library_one_thread one_thread;
            std::vector<std::thread> threads;
            for (int t = 0; t < THREADS; t++)
                threads.emplace_back(
                    [&, t] { results[t] = normalise_image(paths[t].c_str(), limit); });
            for (std::thread& thread : threads) thread.join();
        }
        MagickSetResourceLimit(MemoryResource, library_limit);
        for (int t = 0; t < THREADS; t++) {
            SCOPED_TRACE(t);
            EXPECT_EQ(1, results[t]);
            EXPECT_TRUE(file_bytes(paths[t]) == expected) << "not the picture shrunk alone";
        }
    }
    (void)picture_pool_start(0);
}

struct size_of_file {
    size_t width = 0, height = 0;
    size_t quality = 0;
};

size_of_file picture_size(const std::string& path) {
    wand_holder w;
    size_of_file size;
    // An unreadable file leaves all three values at 0, which no check on a written picture
    // accepts.
    if (MagickReadImage(w.wand, path.c_str()) != MagickTrue) return size;
    size.width = MagickGetImageWidth(w.wand);
    size.height = MagickGetImageHeight(w.wand);
    size.quality = MagickGetImageCompressionQuality(w.wand);
    return size;
}

TEST_F(normalise_image_test, a_picture_no_quality_brings_under_the_limit_is_scaled_down) {
    struct scale_case {
        const char* name;
        int quality;        // of the source JPEG
        size_t written_at;  // quality of the result: the ladder's last, or the picture's own
    };
    const scale_case cases[] = {
        {"quality 98: the ladder ends at 52", 98, 52},
        {"quality 40: too low for the ladder", 40, 40},
    };
    constexpr long LIMIT = 40000;  // far below what 600x400 pixels of noise take at any quality
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("noise.tbi");
        make_image(path, "JPEG", 600, 400, 0, c.quality);
        ASSERT_GT(static_cast<long>(jpeg_length(path, 52)), LIMIT);

        image_size scaled;
        ASSERT_EQ(normalise_image(path.c_str(), LIMIT, &scaled), NORMALISE_SHRUNK);

        const size_of_file after = picture_size(path);
        EXPECT_LE(static_cast<long>(file_bytes(path).size()), LIMIT);
        EXPECT_EQ(after.width, scaled.width);
        EXPECT_EQ(after.height, scaled.height);
        EXPECT_LT(after.width, 600u);
        EXPECT_NEAR(static_cast<double>(after.width) / after.height, 1.5, 0.02);
        EXPECT_EQ(after.quality, c.written_at);
        // A size of the steps: both sides times IMAGE_SCALE_STEP to some power.
        bool on_a_step = false;
        double factor = 1.0;
        for (int k = 1; k < 30 && !on_a_step; k++) {
            factor *= IMAGE_SCALE_STEP;
            on_a_step = after.width == static_cast<size_t>(600 * factor + 0.5) &&
                        after.height == static_cast<size_t>(400 * factor + 0.5);
        }
        EXPECT_TRUE(on_a_step) << after.width << "x" << after.height;
    }
}

}  // namespace
