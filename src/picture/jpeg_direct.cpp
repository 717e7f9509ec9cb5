#include "picture/jpeg_direct.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "picture/jpeg_size_floor.h"
#include "picture/jpeg_symbol_pass.h"

namespace {

// Rows handed to the library per call.
constexpr unsigned ROWS_PER_CALL = 16;

// The library reports errors by calling error_exit, which must not return: it jumps back to
// the call that set `jump`. Warnings jump too, since the image library may read a damaged file
// differently; such a file is left to it.
struct jpeg_errors {
    jpeg_error_mgr manager;  // first, so that the library's pointer is ours
    jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info) {
    longjmp(reinterpret_cast<jpeg_errors*>(info->err)->jump, 1);
}

void jump_on_warning(j_common_ptr info, int level) {
    if (level < 0) jump_out(info);
}

// Any marker the image library would keep as a comment or profile, wherever it is (between the
// scans of a progressive file, or after the last), ends the decoding: such a file is not plain.
boolean refuse_marker(j_decompress_ptr info) {
    jump_out(reinterpret_cast<j_common_ptr>(info));
}

void stop_endless_scans(j_common_ptr info) {
    const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number >= JPEG_DIRECT_MAX_SCANS) jump_out(info);
}

void use_error_jumps(jpeg_errors* errors) {
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jump_out;
    errors->manager.emit_message = jump_on_warning;
}

// Sampling the image library reproduces from the file's own factors: luma 1 or 2 each way,
// chroma full.
bool plain_sampling(const jpeg_decompress_struct& info) {
    const jpeg_component_info* c = info.comp_info;
    const auto one_or_two = [](int f) { return f == 1 || f == 2; };
    return one_or_two(c[0].h_samp_factor) && one_or_two(c[0].v_samp_factor) &&
           c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
           c[2].v_samp_factor == 1;
}

bool plain_header(const jpeg_decompress_struct& info) {
    const size_t pixels = static_cast<size_t>(info.image_width) * info.image_height;
    return info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr &&
           info.data_precision == 8 && !info.arith_code && pixels > 0 &&
           pixels <= JPEG_DIRECT_MAX_PIXELS && plain_sampling(info);
}

bool grey_throughout(const std::vector<unsigned char>& rgb) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] != rgb[i + 1] || rgb[i + 1] != rgb[i + 2]) return false;
    return true;
}

void keep_density(const jpeg_decompress_struct& info, jpeg_picture* out) {
    // The image library takes a JFIF density only when neither value is 1.
    out->density = info.saw_JFIF_marker && info.X_density != 1 && info.Y_density != 1;
    if (!out->density) return;
    out->x_density = info.X_density;
    out->y_density = info.Y_density;
    out->density_unit = info.density_unit == 1 || info.density_unit == 2 ? info.density_unit : 0;
}

// The decoding steps between set-up and clean-up; may leave by the error jump, so it holds
// nothing that needs releasing. 1 plain, 0 not.
int decode_steps(jpeg_decompress_struct* info, const unsigned char* data, size_t length,
                 jpeg_picture* out) {
    jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    jpeg_set_marker_processor(info, JPEG_COM, refuse_marker);
    for (int app = 1; app < 16; app++)
        jpeg_set_marker_processor(info, JPEG_APP0 + app, refuse_marker);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || !plain_header(*info)) return 0;
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    if (info->output_components != 3) return 0;
    const size_t row = static_cast<size_t>(info->output_width) * 3;
    try {
        out->rgb.resize(row * info->output_height);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    JSAMPROW rows[ROWS_PER_CALL];
    while (info->output_scanline < info->output_height) {
        const unsigned first = info->output_scanline;
        const unsigned count = std::min<unsigned>(ROWS_PER_CALL, info->output_height - first);
        for (unsigned r = 0; r < count; r++) rows[r] = out->rgb.data() + row * (first + r);
        jpeg_read_scanlines(info, rows, count);
    }
    out->width = info->output_width;
    out->height = info->output_height;
    // Before finishing, which releases comp_info.
    for (int c = 0; c < 3; c++) {
        out->h_sampling[c] = info->comp_info[c].h_samp_factor;
        out->v_sampling[c] = info->comp_info[c].v_samp_factor;
    }
    keep_density(*info, out);
    jpeg_finish_decompress(info);
    return 1;
}

// Collects the encoder's output in a vector, a chunk at a time.
struct vector_destination {
    jpeg_destination_mgr manager;  // first, so that the library's pointer is ours
    std::vector<unsigned char>* out;
    unsigned char chunk[64 * 1024];
};

void start_chunk(j_compress_ptr info) {
    auto* d = reinterpret_cast<vector_destination*>(info->dest);
    d->manager.next_output_byte = d->chunk;
    d->manager.free_in_buffer = sizeof d->chunk;
}

void keep_bytes(j_compress_ptr info, size_t count) {
    auto* d = reinterpret_cast<vector_destination*>(info->dest);
    bool kept = true;
    try {
        d->out->insert(d->out->end(), d->chunk, d->chunk + count);
    } catch (const std::bad_alloc&) {
        kept = false;
    }
    // The error jump leaves from here, once the handler has ended and its exception is gone.
    if (!kept) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

boolean full_chunk(j_compress_ptr info) {
    auto* d = reinterpret_cast<vector_destination*>(info->dest);
    keep_bytes(info, sizeof d->chunk);
    start_chunk(info);
    return TRUE;
}

void last_chunk(j_compress_ptr info) {
    auto* d = reinterpret_cast<vector_destination*>(info->dest);
    keep_bytes(info, sizeof d->chunk - d->manager.free_in_buffer);
}

// The image library's settings for such a picture, in its order. Without `optimise`, the
// standard Huffman tables instead of optimised ones.
void set_like_image_library(jpeg_compress_struct* info, const jpeg_picture& picture, int quality,
                            bool optimise) {
    info->image_width = picture.width;
    info->image_height = picture.height;
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    info->data_precision = 8;
    if (picture.density) {
        info->write_JFIF_header = TRUE;
        info->X_density = picture.x_density;
        info->Y_density = picture.y_density;
        if (picture.density_unit != 0) info->density_unit = picture.density_unit;
    }
    info->optimize_coding = optimise ? TRUE : FALSE;
    jpeg_set_quality(info, quality, TRUE);
    if (quality <= 90) info->dct_method = JDCT_IFAST;
    for (int c = 0; c < 3; c++) {
        info->comp_info[c].h_samp_factor = picture.h_sampling[c];
        info->comp_info[c].v_samp_factor = picture.v_sampling[c];
    }
}

// The encoding steps; like decode_steps, may leave by the error jump. The optimised encoding
// gathers its statistics by the faster counting (jpeg_symbol_pass.h); with `counts`, the symbols
// are counted into it instead of written (then only the markers are, with the standard tables).
void encode_steps(jpeg_compress_struct* info, vector_destination* destination,
                  const jpeg_picture& picture, int quality, jpeg_symbol_counts* counts) {
    info->dest = &destination->manager;
    set_like_image_library(info, picture, quality, counts == nullptr);
    jpeg_start_compress(info, TRUE);
    if (counts)
        count_symbols_instead(info, counts);
    else
        gather_symbols_for_tables(info);
    const size_t row = static_cast<size_t>(picture.width) * 3;
    JSAMPROW rows[ROWS_PER_CALL];
    while (info->next_scanline < info->image_height) {
        const unsigned first = info->next_scanline;
        const unsigned count = std::min<unsigned>(ROWS_PER_CALL, info->image_height - first);
        // The library only reads the rows it is given.
        for (unsigned r = 0; r < count; r++)
            rows[r] = const_cast<unsigned char*>(picture.rgb.data()) + row * (first + r);
        jpeg_write_scanlines(info, rows, count);
    }
    jpeg_finish_compress(info);
}

// The optimised encoding into `out`, or with `counts` the symbols counted and only the markers in
// `out`. 1 done, -1 failed.
int run_pass(const jpeg_picture& picture, int quality, jpeg_symbol_counts* counts,
             std::vector<unsigned char>* out) {
    jpeg_compress_struct info{};
    jpeg_errors errors{};
    const std::unique_ptr<vector_destination> destination(new (std::nothrow) vector_destination{});
    if (!destination) return -1;
    destination->manager.init_destination = start_chunk;
    destination->manager.empty_output_buffer = full_chunk;
    destination->manager.term_destination = last_chunk;
    destination->out = out;
    out->clear();
    info.err = &errors.manager;
    use_error_jumps(&errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        out->clear();
        return -1;
    }
    jpeg_create_compress(&info);
    encode_steps(&info, destination.get(), picture, quality, counts);
    jpeg_destroy_compress(&info);
    return 1;
}

}  // namespace

int decode_plain_jpeg(const unsigned char* data, size_t length, jpeg_picture* out) {
    jpeg_decompress_struct info{};
    jpeg_errors errors{};
    jpeg_progress_mgr progress{};
    info.err = &errors.manager;
    use_error_jumps(&errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        out->rgb.clear();
        return 0;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = stop_endless_scans;
    info.progress = &progress;
    int plain = decode_steps(&info, data, length, out);
    jpeg_destroy_decompress(&info);
    if (plain && grey_throughout(out->rgb)) plain = 0;
    if (!plain) out->rgb.clear();
    return plain;
}

int encode_plain_jpeg(const jpeg_picture& picture, int quality, std::vector<unsigned char>* out) {
    return run_pass(picture, quality, nullptr, out);
}

int plain_jpeg_size_floor(const jpeg_picture& picture, int quality, long* bytes) {
    jpeg_symbol_counts counts;
    std::vector<unsigned char> markers;
    if (run_pass(picture, quality, &counts, &markers) != 1) return -1;
    *bytes = size_floor_of(markers.data(), markers.size(), counts);
    return *bytes < 0 ? -1 : 1;
}
