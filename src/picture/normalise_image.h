// Brings a stored main or SKU image under a byte limit by re-encoding it as JPEG at falling
// quality. The image library is opened at the first picture above its limit.
#pragma once

#include <cstddef>

// The limit the package worker passes for main and SKU images.
inline constexpr long IMAGE_SIZE_LIMIT = 511999;
// First quality tried when the image reports none; else the reported quality minus the step.
inline constexpr int IMAGE_FIRST_QUALITY = 95;
inline constexpr int IMAGE_QUALITY_STEP = 2;
// Qualities at or below this are never tried.
inline constexpr int IMAGE_QUALITY_FLOOR = 50;
// When no quality fits, width and height are multiplied by this, step by step, until it fits.
inline constexpr double IMAGE_SCALE_STEP = 0.8;

// Pixels of a picture.
struct image_size {
    size_t width = 0;
    size_t height = 0;
};

// Re-encodes the file at `path` (UTF-8) in place when it is larger than `limit` bytes: flattens
// transparency (onto white except for PNG and PSD), then writes the JPEG encoding at the first
// quality of the ladder (from the first downwards in steps) that fits. The ladder is searched
// rather than walked: a size model picks the steps to encode, and the step written is the one a
// walk would write whenever the size falls as the quality falls. When none fits (or the picture
// reports a quality too low for the ladder), the picture is scaled down in steps, keeping its
// aspect, and encoded at the ladder's last quality (or its own) until it fits. Files within the
// limit, unreadable files and animations are left as they are; the file is replaced only by a
// complete new one. Plain colour JPEGs are decoded and encoded without the image library, with
// the same bytes as through it (picture/jpeg_direct.h). May run on several threads at once, one
// file each: each picture waits for its share of the pictures' memory (picture/picture_memory.h)
// before it is decoded, and for its share of the image library's own memory budget before the
// library works on it, so that what the library writes does not depend on what else is being
// shrunk (a picture too large for a share has the library to itself).
// Why a picture above the limit stayed above it.
enum class oversize_fault {
    none,
    unreadable,  // the image library cannot decode it (no picture, or one too large to decode)
    animation,   // animations are not re-encoded
    not_encoded,  // no encoding could be made or written
    no_library    // the image library cannot be opened (the log says why, once)
};

// What became of a picture above the limit.
enum normalise_result {
    NORMALISE_UNCHANGED = 0,  // left as it was (within the limit, or it could not be brought under)
    NORMALISE_REWRITTEN = 1,  // rewritten at its size
    NORMALISE_SHRUNK = 2,     // rewritten smaller
};

// The file brought under `limit`: NORMALISE_SHRUNK with the new size in `scaled` (may be null);
// NORMALISE_UNCHANGED, and then, when it is above the limit, `fault` (may be null) says why.
normalise_result normalise_image(const char* path, long limit, image_size* scaled = nullptr,
                                 oversize_fault* fault = nullptr);

// While alive, the image library runs each call on the calling thread alone, so that a pool of
// threads normalising one picture each does not multiply into the library's own threads. The
// library's limit is process-wide; the previous one comes back at the end.
class image_library_one_thread {
  public:
    image_library_one_thread();
    ~image_library_one_thread();
    image_library_one_thread(const image_library_one_thread&) = delete;
    image_library_one_thread& operator=(const image_library_one_thread&) = delete;

  private:
    unsigned long long previous_ = 0;
};
