// The library's module interfaces (jpegint.h) come with jpeglib.h only when asked for first.
#define JPEG_INTERNALS
#include "picture/jpeg_symbol_pass.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

// The library's own table maker (jchuff.c), the one its optimised encoding uses: exported by the
// library, declared in a header of its sources that it does not install.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace {

// The counts the table maker takes: one per symbol and one it uses itself.
constexpr int TABLE_MAKER_COUNTS = JPEG_SYMBOLS + 1;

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

// One optimised table from its counts, as the library's statistics pass ends.
void make_table(j_compress_ptr info, JHUFF_TBL** slot, const uint64_t* counts) {
    long freq[TABLE_MAKER_COUNTS] = {};
    for (int s = 0; s < JPEG_SYMBOLS; s++) freq[s] = static_cast<long>(counts[s]);
    if (!*slot) *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
    jpeg_gen_optimal_table(info, *slot, freq);
}

// Counting in the first pass of the library's optimised encoding; its own coder for the second.
struct gathering_coder {
    counting_coder counting;  // first, so that the library's pointer is ours
    jpeg_entropy_encoder* library;
    jpeg_symbol_counts counts;
};

// The end of the first pass: the tables of the scan's components, each once, as the library's
// own statistics pass makes them; then the library's coder is back for the output pass.
void finish_gathering(j_compress_ptr info) {
    auto* g = reinterpret_cast<gathering_coder*>(info->entropy);
    bool done_dc[JPEG_TABLE_SLOTS] = {}, done_ac[JPEG_TABLE_SLOTS] = {};
    for (int c = 0; c < info->comps_in_scan; c++) {
        const jpeg_component_info* comp = info->cur_comp_info[c];
        if (!done_dc[comp->dc_tbl_no]) {
            make_table(info, &info->dc_huff_tbl_ptrs[comp->dc_tbl_no],
                       g->counts.dc[comp->dc_tbl_no]);
            done_dc[comp->dc_tbl_no] = true;
        }
        if (!done_ac[comp->ac_tbl_no]) {
            make_table(info, &info->ac_huff_tbl_ptrs[comp->ac_tbl_no],
                       g->counts.ac[comp->ac_tbl_no]);
            done_ac[comp->ac_tbl_no] = true;
        }
    }
    info->entropy = g->library;
}

// As the library makes its own modules: in the compressor's memory for the picture.
void* picture_memory(j_compress_ptr info, size_t size) {
    return (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, size);
}

void set_counting(counting_coder* c, jpeg_symbol_counts* counts) {
    c->pub.start_pass = start_pass;
    c->pub.encode_mcu = count_mcu;
    c->pub.finish_pass = finish_pass;
    c->counts = counts;
    for (int& dc : c->last_dc) dc = 0;
}

}  // namespace

void count_symbols_instead(jpeg_compress_struct* info, jpeg_symbol_counts* counts) {
    // The library's own coder stays in the same memory, unused.
    auto* c = static_cast<counting_coder*>(picture_memory(info, sizeof(counting_coder)));
    set_counting(c, counts);
    info->entropy = &c->pub;
}

void gather_symbols_for_tables(jpeg_compress_struct* info) {
    auto* g = static_cast<gathering_coder*>(picture_memory(info, sizeof(gathering_coder)));
    g->counts = jpeg_symbol_counts{};
    set_counting(&g->counting, &g->counts);
    g->counting.pub.finish_pass = finish_gathering;
    g->library = info->entropy;
    info->entropy = &g->counting.pub;
}
