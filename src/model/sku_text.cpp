/*
 * Splits a SKU text at semicolons and tells heads from further pairs by counting colons. Parsing
 * records offsets into the caller's text instead of copies of price and quantity, and the
 * rewriting, the sum and the price range all work from those offsets. The check walks the pieces
 * itself, because parsing silently passes over pieces before the first head, which the check has
 * to refuse.
 */
#include "model/sku_text.h"

#include "model/decimal.h"
#include "model/item_values.h"
#include "util/text.h"

namespace {

// Calls `piece(text, offset)` with each ";"-separated piece of `text`, empty ones too.
template <typename F>
void for_each_piece(std::string_view text, F piece) {
    size_t start = 0;
    // A closing semicolon yields no extra piece: "a;;b;" gives "a", an empty piece and "b".
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        piece(text.substr(start, end - start), start);
        start = end + 1;
    }
}

// The offsets of the first SKU_HEAD_COLONS colons of `piece`; false when it has fewer.
bool head_colons(std::string_view piece, size_t (&at)[SKU_HEAD_COLONS]) {
    size_t found = 0;
    // Stops at the last colon needed, so colons within the pair after it are not recorded.
    for (size_t i = 0; i < piece.size() && found < SKU_HEAD_COLONS; i++)
        if (piece[i] == ':') at[found++] = i;
    return found == SKU_HEAD_COLONS;
}

int refuse(sku_refusal* out, const char* reason, std::string_view value) {
    *out = {reason, std::string(value)};
    return 0;
}

}  // namespace

std::vector<sku_entry> parse_sku_text(std::string_view text) {
    std::vector<sku_entry> skus;
    for_each_piece(text, [&](std::string_view piece, size_t offset) {
        size_t at[SKU_HEAD_COLONS];
        // For "12.5:3:A:1:2" the colons lie at 4, 6 and 8: the price is 4 long, the quantity
        // starts at 5 and is 1 long, and the pair is "1:2". The piece's offset is added so that
        // the positions hold for the whole text.
        if (head_colons(piece, at)) {
            sku_entry sku;
            sku.head_at = offset;
            sku.head_length = piece.size();
            sku.price_at = offset;
            sku.price_length = at[0];
            sku.quantity_at = offset + at[0] + 1;
            sku.quantity_length = at[1] - at[0] - 1;
            const std::string_view pair = piece.substr(at[2] + 1);
            // A head that ends at its third colon has no pair of its own, so none is stored.
            if (!pair.empty()) sku.pairs.emplace_back(pair);
            skus.push_back(std::move(sku));
        } else if (!skus.empty() && !piece.empty()) {
            skus.back().pairs.emplace_back(piece);
        }
    });
    return skus;
}

std::string rewrite_sku_text(
    std::string_view text,
    const std::function<void(size_t k, std::string* price, std::string* quantity)>& rewrite) {
    const std::vector<sku_entry> skus = parse_sku_text(text);
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    // The offsets refer to the unchanged input, so new values of another length don't shift the
    // later SKUs. `copied` marks how far the input has been used up: each round copies the gap
    // before the price, then skips the old price, colon and quantity. Code and pairs therefore
    // pass through in the next gap or in the final append.
    for (size_t k = 0; k < skus.size(); k++) {
        const sku_entry& sku = skus[k];
        std::string price(text.substr(sku.price_at, sku.price_length));
        std::string quantity(text.substr(sku.quantity_at, sku.quantity_length));
        rewrite(k, &price, &quantity);
        out.append(text.substr(copied, sku.price_at - copied));
        out += price;
        out += ':';
        out += quantity;
        copied = sku.quantity_at + sku.quantity_length;
    }
    out.append(text.substr(copied));
    return out;
}

bool sku_property_pair(std::string_view pair) {
    const size_t colon = pair.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view vid = pair.substr(colon + 1);
    // One leading minus is dropped before the digit test, so "20000:-3" counts as a pair.
    if (!vid.empty() && vid.front() == '-') vid.remove_prefix(1);
    return all_digits(pair.substr(0, colon)) && all_digits(vid);
}

int check_sku_text(std::string_view text, sku_refusal* out) {
    bool in_sku = false;
    int result = 1;
    for_each_piece(text, [&](std::string_view piece, size_t) {
        // The walk can't be stopped early, so the pieces after a refusal are skipped here, which
        // keeps the first reason. Empty pieces pass, and so does an empty text.
        if (result == 0 || piece.empty()) return;
        size_t at[SKU_HEAD_COLONS];
        if (head_colons(piece, at)) {
            in_sku = true;
            const std::string_view pair = piece.substr(at[2] + 1);
            if (price_cents(piece.substr(0, at[0])) < 0)
                result = refuse(out, PRICE_REASON, piece);
            else if (quantity_value(piece.substr(at[0] + 1, at[1] - at[0] - 1)) < 0)
                result = refuse(out, QUANTITY_REASON, piece);
            else if (!pair.empty() && !sku_property_pair(pair))
                result = refuse(out, "规格的属性不是 pid:vid", piece);
        } else if (!in_sku || !sku_property_pair(piece)) {
            // The whole text is reported here, not the piece, since the form as a whole is in
            // question.
            result = refuse(out, "规格文字不是 价格:数量:编码:pid:vid;pid:vid; 的形式", text);
        }
    });
    return result;
}

int64_t sku_quantity_sum(std::string_view text, size_t* skus) {
    const std::vector<sku_entry> entries = parse_sku_text(text);
    *skus = entries.size();
    int64_t sum = 0;
    bool bad = false;
    for (const sku_entry& sku : entries) {
        const int64_t quantity = quantity_value(text.substr(sku.quantity_at, sku.quantity_length));
        if (quantity < 0) bad = true;
        // A negative result may enter the sum, but the flag then discards it.
        sum += quantity;
    }
    return bad ? -1 : sum;
}

bool sku_price_range(std::string_view text, int64_t* lowest, int64_t* highest) {
    const std::vector<sku_entry> entries = parse_sku_text(text);
    if (entries.empty()) return false;
    for (size_t k = 0; k < entries.size(); k++) {
        const int64_t cents =
            price_cents(text.substr(entries[k].price_at, entries[k].price_length));
        if (cents < 0) return false;
        // The first SKU sets both bounds, so the caller need not initialise them. When a later
        // price makes the function return false, they may already have been written.
        if (k == 0 || cents < *lowest) *lowest = cents;
        if (k == 0 || cents > *highest) *highest = cents;
    }
    return true;
}

std::string price_outside_skus(int64_t cents, int64_t lowest, int64_t highest) {
    if (cents >= lowest && cents <= highest) return "";
    return "价格 " + format_cents(cents) + " 不在规格价格 " + format_cents(lowest) + " 到 " +
           format_cents(highest) + " 之间";
}

std::string sku_prices_as_written(std::string_view text) {
    return rewrite_sku_text(
        text, [](size_t, std::string* price, std::string*) { *price = price_as_written(*price); });
}
