// Editing one item before export, without widgets: what the edit dialog shows, how it checks
// what is typed, and how the edit is written into the item's cache row (which the export reads,
// the export rules then applying on top). Texts typed and shown are UTF-8; the cache's are GBK.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class store;

// One SKU as the dialog shows it.
struct sku_edit {
    std::string names;  // its properties, readable: "颜色分类:红色; 尺码:XL"
    std::string price;
    std::string quantity;
};

// One item's editable values.
struct item_edit {
    std::string id;
    std::string title;
    std::string price;
    std::string num;  // without SKUs; with them the item's quantity is their sum
    std::vector<sku_edit> skus;
    std::string sku_text;  // the row's skuProps (GBK) whose SKU heads a save rewrites
    bool edited = false;   // the row holds an earlier edit
};

// Reads the item's newest stored row. 1 read; 0 the store has no row of `id`; -1 it could not be
// read. `message` (UTF-8) says why for 0 and -1.
[[nodiscard]] int item_edit_load(store& items, const char* id, item_edit* out,
                                 std::string* message);

// GBK bytes of a title typed in UTF-8 (a character without a GBK form counts nothing).
size_t item_edit_title_bytes(const std::string& title);
// The counter beside the title, "37 / 60 字节"; beyond the limit it says so and `over` is set.
std::string item_edit_title_counter(const std::string& title, bool* over);
// The quantity the item is saved with: the typed one without SKUs (as a whole number), the sum
// of the SKUs' with them; "" when one of them is no whole number in range.
std::string item_edit_quantity(const item_edit& values);

// "" when the values can be saved, else the message (UTF-8) naming the first field that
// cannot: the title (not empty, no TAB or line break, every character in GBK, at most 60 GBK
// bytes), the prices (0.01 to 100,000,000.00, at most two decimals) and the quantities (whole
// numbers from 0 to 999,999, the SKUs' sum too).
std::string item_edit_check(const item_edit& values);

// Checks, then writes title, price, quantity and the SKU text into the item's cache row and
// marks it edited. 1 saved; 0 refused (the check's message, or no row any more); -1 the write
// failed. `message` (UTF-8) says why for 0 and -1.
[[nodiscard]] int item_edit_save(store& items, const item_edit& values, std::string* message);

// What the list shows of a saved edit (GBK): the title and the price as stored.
void item_edit_list_texts(const item_edit& values, std::string* title, std::string* price);
// The log line of a saved edit (UTF-8).
std::string item_edit_log_line(const item_edit& values);
