// A shortcut past the image library for the common picture: a plain colour JPEG. Decodes and
// encodes with the JPEG library underneath it, with the settings the image library itself
// uses, so that an encoding is byte for byte the one the image library would write, for about
// a third less time (the image library converts every pixel to and from its own 16-bit form on
// each pass). Any picture it does not know to be plain is left to the image library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest picture taken (pixels); larger ones go through the image library, which decides
// by its memory limits whether to optimise the encoding.
inline constexpr size_t JPEG_DIRECT_MAX_PIXELS = 4096u * 4096u;
// The largest file read whole for it.
inline constexpr long JPEG_DIRECT_MAX_FILE_BYTES = 64L * 1024 * 1024;
// Scans of a progressive file beyond which it is left to the image library (which refuses it).
inline constexpr int JPEG_DIRECT_MAX_SCANS = 1024;

// A decoded plain colour JPEG and what its re-encoding keeps of the file.
struct jpeg_picture {
    std::vector<unsigned char> rgb;  // rows of width * 3 bytes, top first
    unsigned width = 0, height = 0;
    int h_sampling[3] = {}, v_sampling[3] = {};  // per component, as in the file
    // The file's JFIF density, carried over when both values differ from 1.
    bool density = false;
    uint16_t x_density = 1, y_density = 1;
    uint8_t density_unit = 0;  // 1 per inch, 2 per centimetre, 0 none
};

// Decodes `data` into `out` when it is a plain colour JPEG: one 8-bit baseline or progressive
// frame of three YCbCr components (luma sampled 1 or 2 each way, chroma 1x1), no marker beyond
// JFIF and the tables (no comment, EXIF, ICC, XMP, Adobe or other application data), within
// JPEG_DIRECT_MAX_PIXELS, decoded without a single warning, and not grey throughout (the image
// library writes grey pictures with one component). 1 decoded, 0 not plain (or corrupt).
[[nodiscard]] int decode_plain_jpeg(const unsigned char* data, size_t length, jpeg_picture* out);

// Encodes `picture` at `quality` into `out` (replaced) as the image library writes it: JFIF
// header with the file's density, its sampling factors, optimised Huffman tables, the fast
// integer transform at quality 90 and below, the accurate one above. 1 done, -1 failed.
[[nodiscard]] int encode_plain_jpeg(const jpeg_picture& picture, int quality,
                                    std::vector<unsigned char>* out);

// The fewest bytes encode_plain_jpeg can write for `picture` at `quality`, for about half the
// cost of that encoding: the JPEG library's own pass over the picture up to its quantised
// coefficients, whose Huffman symbols are counted instead of coded (jpeg_symbol_pass.h) and bound
// the optimised encoding (jpeg_size_floor.h). 1 with the bound in *bytes, -1 failed.
[[nodiscard]] int plain_jpeg_size_floor(const jpeg_picture& picture, int quality, long* bytes);
