/*
 * Moves one item between its cache row and the values an edit dialog shows. Loading converts the
 * GBK row to UTF-8 texts and splits its SKU text into one entry per SKU, keeping the raw SKU text
 * alongside. Saving runs the full check, then rewrites prices and quantities inside that raw text
 * and stores the row. SKUs are matched by position throughout, so values.skus must keep the order
 * and number it was loaded with.
 */
#include "app/item_edit.h"

#include <cstdint>
#include <unordered_map>

#include "model/item_values.h"
#include "model/sku_text.h"
#include "model/title_rule.h"
#include "store/item_edits.h"
#include "store/store.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Between the names of one SKU's properties.
const char* const NAME_SEPARATOR = "; ";

const char* const PRICE_RULE = "必须是 0.01 到 100000000.00 之间的数字，最多 2 位小数";
const char* const QUANTITY_RULE = "必须是 0 到 999999 之间的整数";

// Calls `piece` with each ";"-separated piece of `text` and its offset.
template <typename F>
void for_each_piece(const std::string& text, F piece) {
    // Cutting at single bytes is sound in GBK, since the second byte of a character is 0x40 or
    // above and cannot be ';' or ':'. An empty piece between two separators is still passed on,
    // but nothing follows a trailing ';'.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        piece(text.substr(start, end - start), start);
        start = end + 1;
    }
}

// The offsets of the first `count` colons of `piece` (npos for those missing).
std::vector<size_t> colons(const std::string& piece, size_t count) {
    std::vector<size_t> at;
    for (size_t i = 0; i < piece.size() && at.size() < count; i++)
        if (piece[i] == ':') at.push_back(i);
    // Padded to count, so callers can index each position without checking the size first.
    at.resize(count, std::string::npos);
    return at;
}

// "pid:vid" → "property:value" from props_name, with the value's alias from propAlias.
std::unordered_map<std::string, std::string> value_names(const edit_row& row) {
    std::unordered_map<std::string, std::string> names;
    for_each_piece(row.props_name, [&](const std::string& entry, size_t) {
        // "20:30:Color:Red" has its colons at 2, 5 and 11: the key is "20:30" and the name
        // "Color:Red". An entry with fewer than three colons is skipped.
        const std::vector<size_t> at = colons(entry, 3);
        if (at[2] != std::string::npos) names[entry.substr(0, at[1])] = entry.substr(at[1] + 1);
    });
    // Runs after props_name because an alias replaces just the value part: with "Color:Red"
    // stored, "20:30:Crimson" makes it "Color:Crimson". A pair without a stored name gets the bare
    // alias.
    for_each_piece(row.propAlias, [&](const std::string& entry, size_t) {
        const std::vector<size_t> at = colons(entry, 2);
        if (at[1] == std::string::npos) return;
        std::string& name = names[entry.substr(0, at[1])];
        const size_t colon = name.find(':');
        const std::string property = colon == std::string::npos ? "" : name.substr(0, colon + 1);
        name = property + entry.substr(at[1] + 1);
    });
    return names;
}

std::string sku_names(const sku_entry& sku,
                      const std::unordered_map<std::string, std::string>& names) {
    std::string text;
    for (const std::string& pair : sku.pairs) {
        if (!text.empty()) text += NAME_SEPARATOR;
        auto found = names.find(pair);
        // A pair without a name is shown as its raw "pid:vid", so the SKU can still be told apart.
        text += found != names.end() && !found->second.empty() ? found->second : pair;
    }
    return utf8_from_gbk(text.c_str());
}

// A whole number from 0 to QUANTITY_MAX as typed (blanks around it allowed), or -1.
int64_t typed_quantity(const std::string& typed) {
    return quantity_value(trimmed(typed));
}

// A valid price as it is stored: without surrounding spaces and leading zeros ("007.50" is
// "7.50"), so that it fits the list's price field.
std::string stored_price(const std::string& typed) {
    std::string text = trimmed(typed);
    // Stops one digit before the point or the end: "00.5" becomes "0.5" and "000" becomes "0".
    size_t zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == '0' && text[zeros + 1] != '.') zeros++;
    return text.substr(zeros);
}

bool price_valid(const std::string& typed) {
    const std::string text = trimmed(typed);
    const size_t dot = text.find('.');
    // Decimals are counted on the text: "12.345" has 6 - 2 - 1 = 3 and is refused. The range is
    // left to price_cents, whose negative result means unusable.
    if (dot != std::string::npos && text.size() - dot - 1 > PRICE_DECIMALS_WRITTEN) return false;
    return price_cents(text) >= 0;
}

std::string check_title(const std::string& title) {
    if (trimmed(title).empty()) return "宝贝标题不能为空";
    if (title.find_first_of("\t\r\n") != std::string::npos) return "宝贝标题不能含有制表符或换行";
    // Comes before the length test, because a character without a GBK form adds no bytes there and
    // the title would seem shorter than it is.
    const std::string missing = first_char_without_gbk(title.c_str());
    if (!missing.empty()) return "宝贝标题中的“" + missing + "”无法保存（GBK 中没有这个字符）";
    const size_t bytes = item_edit_title_bytes(title);
    if (bytes > TITLE_LIMIT_BYTES)
        return "宝贝标题超过 " + std::to_string(TITLE_LIMIT_BYTES) + " 字节（现有 " +
               std::to_string(bytes) + " 字节），请删短后再保存";
    return "";
}

std::string sku_label(const item_edit& values, size_t k) {
    std::string label = "第 " + std::to_string(k + 1) + " 个规格";
    if (!values.skus[k].names.empty()) label += "（" + values.skus[k].names + "）";
    return label;
}

std::string check_skus(const item_edit& values) {
    int64_t sum = 0;
    for (size_t k = 0; k < values.skus.size(); k++) {
        if (!price_valid(values.skus[k].price)) return sku_label(values, k) + "的价格" + PRICE_RULE;
        const int64_t quantity = typed_quantity(values.skus[k].quantity);
        if (quantity < 0) return sku_label(values, k) + "的数量" + QUANTITY_RULE;
        // Each quantity may be in range while the sum is not: two SKUs of 600000 give 1200000,
        // hence the second test after the loop.
        sum += quantity;
    }
    if (sum > QUANTITY_MAX)
        return "规格数量之和 " + std::to_string(sum) + " 超过宝贝数量的上限 " +
               std::to_string(QUANTITY_MAX);
    return "";
}

}  // namespace

int item_edit_load(store& items, const char* id, item_edit* out, std::string* message) {
    edit_row row;
    const int read = store_read_edit_row(items, id, &row);
    // On failure *out is left as it was and read is passed on, so 0 and -1 keep their separate
    // meanings for the caller.
    if (read != 1) {
        *message = read == 0 ? "缓存中没有宝贝 " + std::string(id) + " 的数据，无法编辑"
                             : "无法读取宝贝 " + std::string(id) + " 的缓存数据";
        return read;
    }
    *out = item_edit{};
    out->id = id;
    out->title = utf8_from_gbk(row.title.c_str());
    out->price = utf8_from_gbk(row.price.c_str());
    out->num = utf8_from_gbk(row.num.c_str());
    // Kept in GBK, unconverted, because a save rewrites this very text and must return the parts
    // it does not edit unchanged.
    out->sku_text = row.skuProps;
    out->edited = row.edited;
    const auto names = value_names(row);
    for (const sku_entry& sku : parse_sku_text(row.skuProps)) {
        // The offsets refer to row.skuProps, so price and quantity are cut from the same string
        // that was parsed.
        const std::string price = row.skuProps.substr(sku.price_at, sku.price_length);
        const std::string quantity = row.skuProps.substr(sku.quantity_at, sku.quantity_length);
        out->skus.push_back(
            {sku_names(sku, names), utf8_from_gbk(price.c_str()), utf8_from_gbk(quantity.c_str())});
    }
    return 1;
}

size_t item_edit_title_bytes(const std::string& title) {
    return gbk_from_utf8(title.c_str()).size();
}

std::string item_edit_title_counter(const std::string& title, bool* over) {
    const size_t bytes = item_edit_title_bytes(title);
    *over = bytes > TITLE_LIMIT_BYTES;
    std::string text = std::to_string(bytes) + " / " + std::to_string(TITLE_LIMIT_BYTES) + " 字节";
    if (*over) text += "，超出 " + std::to_string(bytes - TITLE_LIMIT_BYTES) + " 字节";
    return text;
}

std::string item_edit_quantity(const item_edit& values) {
    // Without SKUs the typed number is normalised through an integer; with them values.num is
    // ignored and the sum counts.
    if (values.skus.empty()) {
        const int64_t quantity = typed_quantity(values.num);
        return quantity < 0 ? "" : std::to_string(quantity);
    }
    int64_t sum = 0;
    for (const sku_edit& sku : values.skus) {
        const int64_t quantity = typed_quantity(sku.quantity);
        // One unusable quantity blanks the whole result, so a partial sum is not shown as the
        // total.
        if (quantity < 0) return "";
        sum += quantity;
    }
    return sum <= QUANTITY_MAX ? std::to_string(sum) : "";
}

std::string item_edit_check(const item_edit& values) {
    std::string message = check_title(values.title);
    if (!message.empty()) return message;
    if (!price_valid(values.price)) return std::string("宝贝价格") + PRICE_RULE;
    // With SKUs the item's own number is not checked, since it is not what gets saved.
    if (values.skus.empty() && typed_quantity(values.num) < 0)
        return std::string("宝贝数量") + QUANTITY_RULE;
    message = check_skus(values);
    // Past this point there is at least one SKU and check_skus has accepted every price, so the
    // cents below are valid and the first SKU can seed both bounds.
    if (!message.empty() || values.skus.empty()) return message;
    // The seller tool refuses an item priced outside its SKUs' prices.
    int64_t lowest = 0, highest = 0;
    for (size_t k = 0; k < values.skus.size(); k++) {
        const int64_t cents = price_cents(stored_price(values.skus[k].price));
        if (k == 0 || cents < lowest) lowest = cents;
        if (k == 0 || cents > highest) highest = cents;
    }
    const std::string outside =
        price_outside_skus(price_cents(stored_price(values.price)), lowest, highest);
    return outside.empty() ? "" : "宝贝" + outside;
}

int item_edit_save(store& items, const item_edit& values, std::string* message) {
    *message = item_edit_check(values);
    if (!message->empty()) return 0;
    // The rewrite below indexes values.skus by the SKU's position in sku_text; a differing count
    // would read past the end or leave edits out.
    if (parse_sku_text(values.sku_text).size() != values.skus.size()) {
        *message = "宝贝 " + values.id + " 的规格与打开时不同，请重新编辑";
        return 0;
    }
    // Prices and quantities are written in the form the check accepted, trimmed and without
    // leading zeros, instead of as typed.
    const std::string sku_text =
        rewrite_sku_text(values.sku_text, [&](size_t k, std::string* price, std::string* quantity) {
            *price = stored_price(values.skus[k].price);
            *quantity = std::to_string(typed_quantity(values.skus[k].quantity));
        });
    std::string error;
    std::string title, price;
    item_edit_list_texts(values, &title, &price);
    // The item's quantity is computed again from the values, so the stored total agrees with the
    // SKU quantities written beside it. After a successful save the message stays "", as the check
    // left it.
    const int stored = store_write_edit(items, values.id.c_str(), title, price,
                                        item_edit_quantity(values), sku_text, &error);
    if (stored == 0) *message = "缓存中已没有宝贝 " + values.id + " 的数据，修改未保存";
    if (stored < 0) *message = "修改未能保存到数据库：" + error;
    return stored;
}

// The save takes its title and price from here too, so a list filled from this function shows what
// was stored.
void item_edit_list_texts(const item_edit& values, std::string* title, std::string* price) {
    *title = gbk_from_utf8(values.title.c_str());
    *price = stored_price(values.price);
}

// Meant for values that passed the check: with an unusable quantity the line would end in an empty
// number.
std::string item_edit_log_line(const item_edit& values) {
    return "已保存宝贝 " + values.id + " 的修改：" + values.title + "，价格 " +
           stored_price(values.price) + "，数量 " + item_edit_quantity(values);
}
