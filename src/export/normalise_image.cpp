#include "export/normalise_image.h"

#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "util/files.h"

namespace {

// The size model of the search: each step down the ladder makes the encoding this much smaller.
// Only where the search looks first depends on it, never what it finds.
constexpr double SIZE_RATIO_PER_STEP = 0.94;
// Probes in a row that may move the same end of the search before it halves instead.
constexpr int SEARCH_MODEL_PROBES = 3;

struct wand_deleter {
    void operator()(MagickWand* wand) const { DestroyMagickWand(wand); }
};
using wand_ptr = std::unique_ptr<MagickWand, wand_deleter>;

struct magick_memory_deleter {
    void operator()(void* memory) const { MagickRelinquishMemory(memory); }
};
using blob_ptr = std::unique_ptr<unsigned char, magick_memory_deleter>;
using text_ptr = std::unique_ptr<char, magick_memory_deleter>;

bool is_animation(MagickWand* wand) {
    return MagickGetImageDelay(wand) > 0 && MagickGetNumberImages(wand) > 1;
}

// Composites a transparent image onto its background; white unless the format keeps its own.
void flatten_alpha(MagickWand* wand) {
    if (MagickGetImageAlphaChannel(wand) != MagickTrue) return;
    text_ptr format(MagickGetImageFormat(wand));
    const bool own_background =
        format && (strcmp(format.get(), "PNG") == 0 || strcmp(format.get(), "PSD") == 0);
    if (!own_background) {
        PixelWand* white = NewPixelWand();
        PixelSetColor(white, "#FFFFFF");
        MagickSetImageBackgroundColor(wand, white);
        DestroyPixelWand(white);
    }
    MagickSetImageAlphaChannel(wand, RemoveAlphaChannel);
}

// Replaces the file through a temporary beside it, so that a failed write leaves the original.
int replace_file(const char* path, const unsigned char* data, size_t length) {
    const std::string temporary = std::string(path) + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) return 0;
    bool written = fwrite(data, 1, length, file) == length;
    written = (fclose(file) == 0) && written;
    if (!written || rename(temporary.c_str(), path) != 0) {
        remove(temporary.c_str());
        return 0;
    }
    return 1;
}

// One JPEG encoding of the image at `quality`; null when the library fails. `length` receives
// its size.
blob_ptr encode_at(MagickWand* wand, int quality, size_t* length) {
    MagickSetImageFormat(wand, "JPEG");
    MagickSetImageCompressionQuality(wand, quality);
    *length = 0;
    return blob_ptr(MagickGetImageBlob(wand, length));
}

// Encodes the image as JPEG at `quality`; writes it when it fits. 1 written, 0 too large,
// -1 failed.
int write_if_within(MagickWand* wand, const char* path, long limit, int quality) {
    size_t length = 0;
    blob_ptr blob = encode_at(wand, quality, &length);
    if (!blob) return -1;
    if (static_cast<long>(length) > limit) return 0;
    return replace_file(path, blob.get(), length) ? 1 : -1;
}

// The qualities of the ladder: step i is first - i * IMAGE_QUALITY_STEP, while above the floor.
struct ladder {
    int first;
    int steps;
    int quality(int step) const { return first - step * IMAGE_QUALITY_STEP; }
};

ladder ladder_from(int first) {
    const int steps = first > IMAGE_QUALITY_FLOOR
                          ? (first - IMAGE_QUALITY_FLOOR - 1) / IMAGE_QUALITY_STEP + 1
                          : 0;
    return {first, steps};
}

// What the search knows: the nearest step known too large (`over`, -1 when none) and the
// nearest known to fit (`fits`, the step count when none), with their encoded sizes, and the
// encoding of `fits`.
struct ladder_search {
    ladder steps{};
    long limit = 0;
    int over = -1, fits = 0;
    double over_size = 0, fits_size = 0;
    blob_ptr fitting;
    size_t fitting_length = 0;
    int same_side = 0;  // probes in a row that moved the same end
    bool last_fit = false;
};

// Steps of the ladder it takes, by the size model, to go from `size` to within the limit
// (negative: steps back up that would still fit).
double steps_to_fit(double size, long limit) {
    return std::log(size / static_cast<double>(limit)) / -std::log(SIZE_RATIO_PER_STEP);
}

// The next step to encode: the first step the size model expects to fit, from the known sizes
// nearest the limit; a step next to a fitting one confirms that the one above is too large.
// After several probes that moved the same end, the middle (so the search stays logarithmic).
int next_probe(const ladder_search& s) {
    const int low = s.over + 1, high = s.fits - 1;
    int probe;
    if (s.same_side >= SEARCH_MODEL_PROBES) {
        probe = (s.over + s.fits) / 2;
    } else if (s.over >= 0 && s.fits < s.steps.steps) {
        // Between two known sizes: where the log of the size crosses the limit's.
        const double span = std::log(s.over_size / s.fits_size);
        const double part = span > 0 ? std::log(s.over_size / s.limit) / span : 1.0;
        probe = s.over + static_cast<int>(std::ceil(part * (s.fits - s.over)));
    } else if (s.over >= 0) {
        probe = s.over + static_cast<int>(std::ceil(steps_to_fit(s.over_size, s.limit)));
    } else {
        probe = s.fits + static_cast<int>(std::floor(steps_to_fit(s.fits_size, s.limit))) + 1;
        probe = std::min(probe, high);
    }
    return std::clamp(probe, low, high);
}

// Encodes one step and moves the matching end of the search. 0 when the library failed.
int probe_step(MagickWand* wand, ladder_search& s, int step) {
    size_t length = 0;
    blob_ptr blob = encode_at(wand, s.steps.quality(step), &length);
    if (!blob) return 0;
    const bool fit = static_cast<long>(length) <= s.limit;
    s.same_side = fit == s.last_fit ? s.same_side + 1 : 1;
    s.last_fit = fit;
    if (fit) {
        s.fits = step;
        s.fits_size = static_cast<double>(length);
        s.fitting = std::move(blob);
        s.fitting_length = length;
    } else {
        s.over = step;
        s.over_size = static_cast<double>(length);
    }
    return 1;
}

// The first step the size model expects to fit, from the file as it came: a JPEG at its
// reported quality is taken to encode as large again at that quality, one step above the first.
int first_probe(const ladder& steps, long file_bytes, bool jpeg_with_quality, long limit) {
    if (!jpeg_with_quality || steps.steps == 0) return 0;
    const int probe =
        static_cast<int>(std::ceil(steps_to_fit(static_cast<double>(file_bytes), limit))) - 1;
    return std::clamp(probe, 0, steps.steps - 1);
}

// Finds the first step of the ladder whose encoding fits the limit and writes it; the answer of
// trying every step in turn whenever the size falls as the quality falls, with fewer encodings.
// 1 written, 0 none fits (`last` receives the ladder's last quality), -1 failed.
int encode_within(MagickWand* wand, const char* path, long limit, int first, int probe, int* last) {
    ladder_search s;
    s.steps = ladder_from(first);
    s.limit = limit;
    s.fits = s.steps.steps;
    while (s.fits - s.over > 1) {
        if (!probe_step(wand, s, probe)) return -1;
        if (s.fits - s.over > 1) probe = next_probe(s);
    }
    if (s.fits == s.steps.steps) {
        *last = s.steps.quality(s.steps.steps - 1);
        return 0;
    }
    return replace_file(path, s.fitting.get(), s.fitting_length) ? 1 : -1;
}

size_t scaled_side(size_t side, double factor) {
    const double scaled = static_cast<double>(side) * factor;
    return scaled < 1.0 ? 1 : static_cast<size_t>(scaled + 0.5);
}

// Scales copies of the picture down in steps of IMAGE_SCALE_STEP, keeping its aspect, and writes
// the first that fits at `quality`. The steps end at one pixel a side.
int scale_within(MagickWand* wand, const char* path, long limit, int quality, image_size* out) {
    const size_t width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
    double factor = 1.0;
    for (size_t w = width, h = height; w > 1 || h > 1;) {
        factor *= IMAGE_SCALE_STEP;
        w = scaled_side(width, factor);
        h = scaled_side(height, factor);
        wand_ptr copy(CloneMagickWand(wand));
        if (!copy || MagickResizeImage(copy.get(), w, h, LanczosFilter, 1.0) != MagickTrue)
            return 0;
        const int result = write_if_within(copy.get(), path, limit, quality);
        if (result < 0) return 0;
        if (result > 0) {
            if (out) *out = {w, h};
            return 2;
        }
    }
    return 0;
}

}  // namespace

int normalise_image(const char* path, long limit, image_size* scaled) {
    const long bytes = file_size(path);
    if (bytes <= limit) return 0;
    wand_ptr wand(NewMagickWand());
    if (!wand || MagickReadImage(wand.get(), path) != MagickTrue) return 0;
    if (is_animation(wand.get())) return 0;
    text_ptr format(MagickGetImageFormat(wand.get()));
    const bool jpeg = format && strcmp(format.get(), "JPEG") == 0;
    flatten_alpha(wand.get());
    MagickSetImageCompression(wand.get(), JPEGCompression);
    const int reported = static_cast<int>(MagickGetImageCompressionQuality(wand.get()));
    const int first = reported == 0 ? IMAGE_FIRST_QUALITY : reported - IMAGE_QUALITY_STEP;
    // A picture that reports a quality too low for the ladder keeps its own when scaled.
    int last = reported;
    if (first > IMAGE_QUALITY_FLOOR) {
        const int probe = first_probe(ladder_from(first), bytes, jpeg && reported > 0, limit);
        const int result = encode_within(wand.get(), path, limit, first, probe, &last);
        if (result != 0) return result > 0 ? 1 : 0;
    }
    return scale_within(wand.get(), path, limit, last, scaled);
}

image_library_one_thread::image_library_one_thread()
    : previous_(MagickGetResourceLimit(ThreadResource)) {
    MagickSetResourceLimit(ThreadResource, 1);
}

image_library_one_thread::~image_library_one_thread() {
    MagickSetResourceLimit(ThreadResource, previous_);
}
