#include "export/normalise_image.h"

#include <wand/MagickWand.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "util/files.h"

namespace {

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

// Encodes the image as JPEG at `quality`; writes it when it fits. 1 written, 0 too large,
// -1 failed.
int write_if_within(MagickWand* wand, const char* path, long limit, int quality) {
    MagickSetImageFormat(wand, "JPEG");
    MagickSetImageCompressionQuality(wand, quality);
    size_t length = 0;
    blob_ptr blob(MagickGetImageBlob(wand, &length));
    if (!blob) return -1;
    if (static_cast<long>(length) > limit) return 0;
    return replace_file(path, blob.get(), length) ? 1 : -1;
}

// Tries qualities from `first` downwards; writes the first JPEG encoding within the limit.
// `last` receives the last quality tried.
int encode_within(MagickWand* wand, const char* path, long limit, int first, int* last) {
    for (int quality = first; quality > IMAGE_QUALITY_FLOOR; quality -= IMAGE_QUALITY_STEP) {
        *last = quality;
        const int result = write_if_within(wand, path, limit, quality);
        if (result != 0) return result;
    }
    return 0;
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
    if (file_size(path) <= limit) return 0;
    wand_ptr wand(NewMagickWand());
    if (!wand || MagickReadImage(wand.get(), path) != MagickTrue) return 0;
    if (is_animation(wand.get())) return 0;
    flatten_alpha(wand.get());
    MagickSetImageCompression(wand.get(), JPEGCompression);
    const int reported = static_cast<int>(MagickGetImageCompressionQuality(wand.get()));
    const int first = reported == 0 ? IMAGE_FIRST_QUALITY : reported - IMAGE_QUALITY_STEP;
    // A picture that reports a quality too low for the ladder keeps its own when scaled.
    int last = reported;
    if (first > IMAGE_QUALITY_FLOOR) {
        const int result = encode_within(wand.get(), path, limit, first, &last);
        if (result != 0) return result > 0 ? 1 : 0;
    }
    return scale_within(wand.get(), path, limit, last, scaled);
}
