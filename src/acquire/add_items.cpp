/*
 * Turns pasted text into a bounded list of item ids, or into an outcome that add_items_warning
 * maps to the message for the user.
 */
#include "acquire/add_items.h"

#include <vector>

#include "acquire/item_ids.h"
#include "util/containers.h"
#include "util/gbk_text.h"
#include "util/text.h"

add_items_outcome add_items_collect(const std::string& text, std::vector<std::string>* out) {
    out->clear();
    // trim gets a writable, terminated copy; its result points into that copy, which must outlive
    // the recognition.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    const char* trimmed = trim(copy.data());
    if (!*trimmed) return add_items_outcome::empty_text;

    ptr_array* found = recognise_item_ids(trimmed);
    if (!found) return add_items_outcome::pattern_failed;
    const int count = found->count;
    // The ids are copied before the array is freed. Exactly 1000 pass; 1001 leave *out empty.
    if (count > 0 && count <= ADD_ITEMS_LIMIT) *out = id_list(found);
    ptr_array_free(found, 1);
    if (count == 0) return add_items_outcome::no_address;
    if (count > ADD_ITEMS_LIMIT) return add_items_outcome::too_many;
    return add_items_outcome::ids;
}

const char* add_items_warning(add_items_outcome outcome) {
    switch (outcome) {
        case add_items_outcome::empty_text:
            return GBK_TEXT("请输入宝贝地址");
        case add_items_outcome::no_address:
            return GBK_TEXT("请输入正确的宝贝地址");
        // The number in this text must follow ADD_ITEMS_LIMIT.
        case add_items_outcome::too_many:
            return GBK_TEXT("一次最多可以添加1000个宝贝。");
        default:
            return nullptr;
    }
}
