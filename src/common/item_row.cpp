/*
 * Creates, updates and frees item rows whose texts live in fixed-size fields inside the record.
 * Texts are copied and cut to fit, so the caller keeps its own strings.
 */
#include "common/item_row.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "util/containers.h"
#include "util/gbk.h"

namespace {

// Copies at most size-1 bytes without splitting a GBK double-byte character.
void copy_cut(char* field, size_t size, const char* text) {
    if (!text) text = "";
    // One byte is kept for the NUL: a 61-byte title field takes 60 bytes, or 59 when the 60th
    // would be half a character.
    size_t n = gbk_prefix_length(text, size - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace

item_row* item_row_new(const char* id, const char* title, const char* price) {
    // Zeroed memory gives the idle export state and four null lists, which item_row_free relies
    // on.
    item_row* row = static_cast<item_row*>(calloc(1, sizeof(item_row)));
    if (!row) return nullptr;
    copy_cut(row->id, sizeof row->id, id);
    copy_cut(row->title, sizeof row->title, title);
    copy_cut(row->price, sizeof row->price, price);
    return row;
}

void item_row_set_texts(item_row* row, const char* title, const char* price) {
    copy_cut(row->title, sizeof row->title, title);
    copy_cut(row->price, sizeof row->price, price);
}

void item_row_free(item_row* row) {
    if (!row) return;
    for (ptr_array* list :
         {row->main_images, row->sku_images, row->desc_images, row->wireless_images}) {
        if (list) ptr_array_free(list, 1);
    }
    free(row);
}
