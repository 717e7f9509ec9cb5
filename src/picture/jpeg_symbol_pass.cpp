// The library's module interfaces (jpegint.h) come with jpeglib.h only when asked for first.
#define JPEG_INTERNALS
#include "picture/jpeg_symbol_pass.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// The entropy coder in the library's place; `pub` first, so that the library's pointer is ours.
struct counting_coder {
    jpeg_entropy_encoder pub;
    jpeg_symbol_counts* counts;
    int last_dc[MAX_COMPS_IN_SCAN];
};

void start_pass(j_compress_ptr, boolean) {}

void finish_pass(j_compress_ptr) {}

// One MCU's blocks, as the library's statistics pass takes them.
boolean count_mcu(j_compress_ptr info, JBLOCKROW* blocks) {
    auto* c = reinterpret_cast<counting_coder*>(info->entropy);
    for (int b = 0; b < info->blocks_in_MCU; b++) {
        const int component = info->MCU_membership[b];
        const jpeg_component_info* comp = info->cur_comp_info[component];
        count_block_symbols(blocks[b][0], &c->last_dc[component], c->counts->dc[comp->dc_tbl_no],
                            c->counts->ac[comp->ac_tbl_no]);
    }
    return TRUE;
}

}  // namespace

void count_symbols_instead(jpeg_compress_struct* info, jpeg_symbol_counts* counts) {
    // As the library makes its own modules; its own coder stays in the same pool, unused.
    auto* c = static_cast<counting_coder*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, sizeof(counting_coder)));
    c->pub.start_pass = start_pass;
    c->pub.encode_mcu = count_mcu;
    c->pub.finish_pass = finish_pass;
    c->counts = counts;
    for (int& dc : c->last_dc) dc = 0;
    info->entropy = &c->pub;
}
