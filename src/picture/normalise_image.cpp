#include "picture/normalise_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "picture/image_library.h"
#include "picture/jpeg_direct.h"
#include "picture/picture_memory.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/log_sink.h"
#include "util/memory_budget.h"
#include "util/memory_reuse.h"

namespace {

// The size model of the search: each step down the ladder makes the encoding this much smaller.
// Only where the search looks first depends on it, never what it finds.
constexpr double SIZE_RATIO_PER_STEP = 0.94;
// Probes in a row that may move the same end of the search before it halves instead.
constexpr int SEARCH_MODEL_PROBES = 3;

// The image library: normalise_image has opened it before anything here runs.
const image_library_calls& magick() {
    return *image_library();
}

struct wand_deleter {
    void operator()(MagickWand* wand) const { magick().DestroyMagickWand(wand); }
};
using wand_ptr = std::unique_ptr<MagickWand, wand_deleter>;

struct magick_memory_deleter {
    void operator()(void* memory) const { magick().MagickRelinquishMemory(memory); }
};
using blob_ptr = std::unique_ptr<unsigned char, magick_memory_deleter>;
using text_ptr = std::unique_ptr<char, magick_memory_deleter>;

bool is_animation(MagickWand* wand) {
    return magick().MagickGetImageDelay(wand) > 0 && magick().MagickGetNumberImages(wand) > 1;
}

// Composites a transparent image onto its background; white unless the format keeps its own.
void flatten_alpha(MagickWand* wand) {
    if (magick().MagickGetImageAlphaChannel(wand) != MagickTrue) return;
    text_ptr format(magick().MagickGetImageFormat(wand));
    const bool own_background =
        format && (strcmp(format.get(), "PNG") == 0 || strcmp(format.get(), "PSD") == 0);
    if (!own_background) {
        PixelWand* white = magick().NewPixelWand();
        magick().PixelSetColor(white, "#FFFFFF");
        magick().MagickSetImageBackgroundColor(wand, white);
        magick().DestroyPixelWand(white);
    }
    magick().MagickSetImageAlphaChannel(wand, RemoveAlphaChannel);
}

// Mode of a rewritten picture, less the umask, as the downloaded one it replaces.
constexpr unsigned PICTURE_FILE_MODE = 0644;

// Replaces the file through a temporary beside it, so that a failed write leaves the original.
int replace_file(const char* path, const std::vector<unsigned char>& data) {
    const auto write = [&data](replace_output& out) { return out.put(data.data(), data.size()); };
    return replace_file_whole(path, ".shrink-", PICTURE_FILE_MODE, false, write).replaced ? 1 : 0;
}

// One JPEG encoding of the picture at a quality into `out`; false when the encoder failed.
using ladder_encoder = std::function<bool(int quality, std::vector<unsigned char>* out)>;
// A lower bound of that encoding's size, cheaper than the encoding; false when there is none.
using ladder_size_floor = std::function<bool(int quality, long* bytes)>;

// The image library's JPEG encoding of the image at `quality`.
bool library_encode(MagickWand* wand, int quality, std::vector<unsigned char>* out) {
    magick().MagickSetImageFormat(wand, "JPEG");
    magick().MagickSetImageCompressionQuality(wand, quality);
    size_t length = 0;
    blob_ptr blob(magick().MagickGetImageBlob(wand, &length));
    if (!blob) return false;
    out->assign(blob.get(), blob.get() + length);
    return true;
}

// Encodes the image as JPEG at `quality`; writes it when it fits. 1 written, 0 too large,
// -1 failed.
int write_if_within(MagickWand* wand, const char* path, long limit, int quality) {
    std::vector<unsigned char> encoded;
    if (!library_encode(wand, quality, &encoded)) return -1;
    if (static_cast<long>(encoded.size()) > limit) return 0;
    return replace_file(path, encoded) ? 1 : -1;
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
    ladder_size_floor size_floor;  // may be empty
    long limit = 0;
    int over = -1, fits = 0;
    double over_size = 0, fits_size = 0;
    std::vector<unsigned char> fitting;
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
        const double part =
            span > 0 ? std::log(s.over_size / static_cast<double>(s.limit)) / span : 1.0;
        probe = s.over + static_cast<int>(std::ceil(part * (s.fits - s.over)));
    } else if (s.over >= 0) {
        probe = s.over + static_cast<int>(std::ceil(steps_to_fit(s.over_size, s.limit)));
    } else {
        probe = s.fits + static_cast<int>(std::floor(steps_to_fit(s.fits_size, s.limit))) + 1;
        probe = std::min(probe, high);
    }
    return std::clamp(probe, low, high);
}

// Encodes one step and moves the matching end of the search. A step above one known to fit is
// expected not to: when a lower bound of its size is over the limit, that proves it without
// the encoding. 0 when the encoder failed.
int probe_step(const ladder_encoder& encode, ladder_search& s, int step) {
    long least = 0;
    const bool above_a_fit = s.fits < s.steps.steps && step < s.fits;
    const bool proven_over = s.size_floor && above_a_fit &&
                             s.size_floor(s.steps.quality(step), &least) && least > s.limit;
    std::vector<unsigned char> encoded;
    if (!proven_over && !encode(s.steps.quality(step), &encoded)) return 0;
    const long length = proven_over ? least : static_cast<long>(encoded.size());
    const bool fit = length <= s.limit;
    s.same_side = fit == s.last_fit ? s.same_side + 1 : 1;
    s.last_fit = fit;
    if (fit) {
        s.fits = step;
        s.fits_size = static_cast<double>(length);
        s.fitting = std::move(encoded);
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
int encode_within(const ladder_encoder& encode, const ladder_size_floor& size_floor,
                  const char* path, long limit, int first, int probe, int* last) {
    ladder_search s;
    s.steps = ladder_from(first);
    s.size_floor = size_floor;
    s.limit = limit;
    s.fits = s.steps.steps;
    while (s.fits - s.over > 1) {
        if (!probe_step(encode, s, probe)) return -1;
        if (s.fits - s.over > 1) probe = next_probe(s);
    }
    if (s.fits == s.steps.steps) {
        *last = s.steps.quality(s.steps.steps - 1);
        return 0;
    }
    return replace_file(path, s.fitting) ? 1 : -1;
}

size_t scaled_side(size_t side, double factor) {
    const double scaled = static_cast<double>(side) * factor;
    return scaled < 1.0 ? 1 : static_cast<size_t>(scaled + 0.5);
}

// Scales copies of the picture down in steps of IMAGE_SCALE_STEP, keeping its aspect, and writes
// the first that fits at `quality`. The steps end at one pixel a side.
normalise_result scale_within(MagickWand* wand, const char* path, long limit, int quality,
                              image_size* out) {
    const size_t width = magick().MagickGetImageWidth(wand),
                 height = magick().MagickGetImageHeight(wand);
    double factor = 1.0;
    for (size_t w = width, h = height; w > 1 || h > 1;) {
        factor *= IMAGE_SCALE_STEP;
        w = scaled_side(width, factor);
        h = scaled_side(height, factor);
        wand_ptr copy(magick().CloneMagickWand(wand));
        if (!copy || magick().MagickResizeImage(copy.get(), w, h, LanczosFilter, 1.0) != MagickTrue)
            return NORMALISE_UNCHANGED;
        const int result = write_if_within(copy.get(), path, limit, quality);
        if (result < 0) return NORMALISE_UNCHANGED;
        if (result > 0) {
            if (out) *out = {w, h};
            return NORMALISE_SHRUNK;
        }
    }
    return NORMALISE_UNCHANGED;
}

// Reads the file with the image library, ready to encode as JPEG: transparency flattened.
// Null when the library cannot read it or it is an animation (`fault` says which); `jpeg` says
// whether it was one.
wand_ptr read_for_jpeg(const char* path, bool* jpeg, oversize_fault* fault) {
    wand_ptr wand(magick().NewMagickWand());
    if (!wand || magick().MagickReadImage(wand.get(), path) != MagickTrue) {
        *fault = oversize_fault::unreadable;
        return nullptr;
    }
    if (is_animation(wand.get())) {
        *fault = oversize_fault::animation;
        return nullptr;
    }
    text_ptr format(magick().MagickGetImageFormat(wand.get()));
    *jpeg = format && strcmp(format.get(), "JPEG") == 0;
    flatten_alpha(wand.get());
    magick().MagickSetImageCompression(wand.get(), JPEGCompression);
    return wand;
}

// The first quality of the ladder for a picture reporting `reported` (0: none).
int first_quality(int reported) {
    return reported == 0 ? IMAGE_FIRST_QUALITY : reported - IMAGE_QUALITY_STEP;
}

// Bytes per pixel of the image library's own copy of a picture (16-bit red, green, blue and
// opacity) and of the samples its JPEG encoder takes.
constexpr double LIBRARY_PIXEL_BYTES = 8;
constexpr double LIBRARY_SAMPLE_BYTES = 3;

// What the image library reads of a file from its header alone.
struct picture_header {
    bool single_jpeg = false;  // one picture, a JPEG
    double pixels = 0;         // of all its pictures; 0 when unreadable
    int quality = 0;           // as the library reports it, for a single JPEG
};

picture_header read_header(const char* path) {
    picture_header header;
    wand_ptr wand(magick().NewMagickWand());
    if (!wand || magick().MagickPingImage(wand.get(), path) != MagickTrue) return header;
    text_ptr format(magick().MagickGetImageFormat(wand.get()));
    header.single_jpeg = format && strcmp(format.get(), "JPEG") == 0 &&
                         magick().MagickGetNumberImages(wand.get()) == 1;
    if (header.single_jpeg)
        header.quality = static_cast<int>(magick().MagickGetImageCompressionQuality(wand.get()));
    magick().MagickResetIterator(wand.get());
    while (magick().MagickNextImage(wand.get()) == MagickTrue)
        header.pixels += static_cast<double>(magick().MagickGetImageWidth(wand.get())) *
                         static_cast<double>(magick().MagickGetImageHeight(wand.get()));
    return header;
}

// The image library optimises a JPEG's Huffman tables only when its process-wide memory budget
// has room for the picture's samples at that moment, beside every picture it holds. So each
// picture it shrinks takes a share of that budget for all it may hold (LIBRARY_BYTES_PER_PIXEL,
// more than it holds), and its encoder always finds the room it would find alone; a picture
// too large for a share has the library to itself, and so comes out as in a run that shrinks one
// picture at a time.
memory_budget& library_memory() {
    static memory_budget budget(magick().MagickGetResourceLimit(MemoryResource));
    return budget;
}

// Runs `work` (which uses the image library) in the turn of a picture of `pixels`.
normalise_result in_library_turn(double pixels, const std::function<normalise_result()>& work) {
    memory_budget& budget = library_memory();
    budget.set_capacity(
        magick().MagickGetResourceLimit(MemoryResource));  // the limit is the library's
    const budget_share turn(budget,
                            static_cast<uint64_t>(pixels * double(LIBRARY_BYTES_PER_PIXEL)));
    return work();
}

// The whole normalisation through the image library.
normalise_result normalise_with_library(const char* path, long bytes, long limit,
                                        image_size* scaled, oversize_fault* fault) {
    bool jpeg = false;
    const wand_ptr wand = read_for_jpeg(path, &jpeg, fault);
    if (!wand) return NORMALISE_UNCHANGED;
    const int reported = static_cast<int>(magick().MagickGetImageCompressionQuality(wand.get()));
    const int first = first_quality(reported);
    // A picture that reports a quality too low for the ladder keeps its own when scaled.
    int last = reported;
    if (first > IMAGE_QUALITY_FLOOR) {
        const int probe = first_probe(ladder_from(first), bytes, jpeg && reported > 0, limit);
        const ladder_encoder encode = [&wand](int quality, std::vector<unsigned char>* out) {
            return library_encode(wand.get(), quality, out);
        };
        const int result = encode_within(encode, nullptr, path, limit, first, probe, &last);
        if (result != 0) return result > 0 ? NORMALISE_REWRITTEN : NORMALISE_UNCHANGED;
    }
    return scale_within(wand.get(), path, limit, last, scaled);
}

// The quality the image library reports for a JPEG file, from its header alone, when the
// shortcut may stand in for the library: one JPEG picture, small enough that the library, holding
// it alone, has the memory budget to optimise its encoding (as the shortcut always does). -1
// otherwise.
int quality_for_shortcut(const picture_header& header) {
    const double budget = static_cast<double>(magick().MagickGetResourceLimit(MemoryResource));
    if (!header.single_jpeg ||
        header.pixels * (LIBRARY_PIXEL_BYTES + LIBRARY_SAMPLE_BYTES) > budget)
        return -1;
    return header.quality;
}

// Reads the file of `bytes` bytes whole when it starts as a JPEG does; other files are read no
// further than that start.
bool read_jpeg_file(const char* path, long bytes, std::vector<unsigned char>* out) {
    constexpr unsigned char JPEG_START[] = {0xff, 0xd8, 0xff};
    constexpr size_t START = sizeof JPEG_START;
    if (bytes < static_cast<long>(START)) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    unsigned char start[START];
    bool read = fread(start, 1, START, file) == START && memcmp(start, JPEG_START, START) == 0;
    if (read) {
        out->resize(static_cast<size_t>(bytes));
        memcpy(out->data(), start, START);
        read = fread(out->data() + START, 1, out->size() - START, file) == out->size() - START;
    }
    fclose(file);
    return read;
}

// What became of a picture offered to the shortcut.
enum class shortcut { not_taken, written, failed, none_fits };

// The ladder for a plain colour JPEG without the image library; the same steps, encodings and
// answer as through it. `last` receives the ladder's last quality when none fits.
shortcut ladder_for_plain_jpeg(const char* path, const picture_header& header, long bytes,
                               long limit, int* last) {
    if (bytes > JPEG_DIRECT_MAX_FILE_BYTES) return shortcut::not_taken;
    jpeg_picture picture;
    int reported = -1;
    {
        std::vector<unsigned char> file;
        if (!read_jpeg_file(path, bytes, &file)) return shortcut::not_taken;
        reported = quality_for_shortcut(header);
        if (reported < 0 || first_quality(reported) <= IMAGE_QUALITY_FLOOR ||
            decode_plain_jpeg(file.data(), file.size(), &picture) != 1)
            return shortcut::not_taken;
    }
    const int first = first_quality(reported);
    const int probe = first_probe(ladder_from(first), bytes, reported > 0, limit);
    const ladder_encoder encode = [&picture](int quality, std::vector<unsigned char>* out) {
        return encode_plain_jpeg(picture, quality, out) == 1;
    };
    const ladder_size_floor size_floor = [&picture](int quality, long* floor_bytes) {
        return plain_jpeg_size_floor(picture, quality, floor_bytes) == 1;
    };
    switch (encode_within(encode, size_floor, path, limit, first, probe, last)) {
        case 1:
            return shortcut::written;
        case 0:
            return shortcut::none_fits;
        default:
            return shortcut::failed;
    }
}

}  // namespace

namespace {

// Says once per process why the image library cannot be opened; each picture left out for it
// says only that.
void log_library_missing(const std::string& why) {
    static std::once_flag once;
    std::call_once(
        once, [&why] { log_line(gbk_from_utf8(("无法加载图片组件：" + why).c_str()).c_str()); });
}

normalise_result normalise_file(const char* path, long bytes, long limit, image_size* scaled,
                                oversize_fault* fault) {
    static const bool memory_kept = (keep_freed_memory(), true);
    (void)memory_kept;
    std::string why;
    if (!image_library(&why)) {
        log_library_missing(why);
        *fault = oversize_fault::no_library;
        return NORMALISE_UNCHANGED;
    }
    const picture_header header = read_header(path);
    int last = 0;
    shortcut taken = shortcut::not_taken;
    if (header.single_jpeg) {
        const picture_share share(shortcut_shrink_bytes(header.pixels, bytes));
        taken = ladder_for_plain_jpeg(path, header, bytes, limit, &last);
    }
    if (taken == shortcut::written) return NORMALISE_REWRITTEN;
    if (taken == shortcut::failed) return NORMALISE_UNCHANGED;
    const picture_share share(library_shrink_bytes(header.pixels, bytes));
    return in_library_turn(header.pixels, [&] {
        if (taken == shortcut::not_taken)
            return normalise_with_library(path, bytes, limit, scaled, fault);
        bool jpeg = false;
        const wand_ptr wand = read_for_jpeg(path, &jpeg, fault);
        return wand ? scale_within(wand.get(), path, limit, last, scaled) : NORMALISE_UNCHANGED;
    });
}

}  // namespace

normalise_result normalise_image(const char* path, long limit, image_size* scaled,
                                 oversize_fault* fault) {
    oversize_fault found = oversize_fault::none;
    const long bytes = file_size(path);
    normalise_result result = NORMALISE_UNCHANGED;
    if (bytes > limit) {
        result = normalise_file(path, bytes, limit, scaled, &found);
        // Any other way of staying above the limit: no encoding was made, fitted or written.
        if (result == NORMALISE_UNCHANGED && found == oversize_fault::none)
            found = oversize_fault::not_encoded;
    }
    if (fault) *fault = found;
    return result;
}

// Without the library there is nothing to limit; each picture then says why it stays large.
image_library_one_thread::image_library_one_thread() {
    const image_library_calls* library = image_library();
    if (!library) return;
    previous_ = library->MagickGetResourceLimit(ThreadResource);
    library->MagickSetResourceLimit(ThreadResource, 1);
}

image_library_one_thread::~image_library_one_thread() {
    if (const image_library_calls* library = image_library())
        library->MagickSetResourceLimit(ThreadResource, previous_);
}
