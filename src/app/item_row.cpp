/*
 * Creates and frees the rows of the item list. The texts are cut to fit fixed fields inside the
 * row, while the image lists are separate allocations that the row owns and that are freed with
 * it.
 */
#include "app/item_row.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "util/containers.h"

namespace {

// Copies at most size-1 bytes without splitting a GBK double-byte character.
void copy_cut(char* field, size_t size, const char* text) {
    if (!text) text = "";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (bytes[n]) {
        size_t step = (bytes[n] >= 0x81 && bytes[n + 1]) ? 2 : 1;
        // Needs a size of at least 1. With size 5, a letter and two double-byte characters stop at
        // 3 bytes, as the next step would reach 5.
        if (n + step > size - 1) break;
        n += step;
    }
    memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace

item_row* item_row_new(const char* id, const char* title, const char* price) {
    // Zeroed memory leaves the image lists null, which item_row_free skips.
    item_row* row = static_cast<item_row*>(calloc(1, sizeof(item_row)));
    if (!row) return nullptr;
    copy_cut(row->id, sizeof row->id, id);
    copy_cut(row->title, sizeof row->title, title);
    copy_cut(row->price, sizeof row->price, price);
    return row;
}

void item_row_free(item_row* row) {
    if (!row) return;
    for (ptr_array* list : {row->main_images, row->sku_images, row->desc_images,
                            row->wireless_images}) {
        if (list) ptr_array_free(list, 1);
    }
    free(row);
}
