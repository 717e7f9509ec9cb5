// The page converter: a saved page and the answers captured with it (parts separated by
// FUZZ_PART_SEPARATOR) into an item record. It checks what the converter promises: a record is
// one line of UTF-8 JSON that the loader maps, its id digits, its prices and quantities within
// the marketplace's limits and its size bounded by the input's; anything else is a refusal
// that says why.
#include <string>
#include <string_view>
#include <vector>

#include "acquire/page_limits.h"
#include "acquire/page_record.h"
#include "acquire/page_text.h"
#include "model/item_values.h"
#include "support.h"

namespace {

// Texts one input carries at most: a page, a data answer and a description.
constexpr size_t PARTS = 3;
// Output bytes per input byte: texts re-escaped (a TAB becomes "\t", a control character
// "\u0001"), the addresses given "https:".
constexpr size_t BYTES_PER_INPUT_BYTE = 8;
// The record's fixed members, whatever the input's size.
constexpr size_t FIXED_RECORD_BYTES = 4096;

bool all_digits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Each "price:quantity::properties;" of skuProps within the limits.
void check_skus(const std::string& sku_props) {
    for (size_t start = 0; start < sku_props.size();) {
        size_t end = sku_props.find(';', start);
        FUZZ_CHECK(end != std::string::npos);
        const std::string piece = sku_props.substr(start, end - start);
        start = end + 1;
        const size_t first = piece.find(':');
        const size_t second = piece.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;  // a pair
        if (piece.compare(second, 2, "::") != 0) continue;
        const std::string quantity = piece.substr(first + 1, second - first - 1);
        FUZZ_CHECK(all_digits(quantity) && quantity.size() <= 6);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzz_parts(data, size, PARTS);
    std::vector<std::string_view> texts;
    for (const std::string& part : parts)
        if (!part.empty()) texts.push_back(part);
    page_record record;
    const int result = page_record_from_texts(texts, &record);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result == 0) {
        FUZZ_CHECK(!record.refusal.empty());
        FUZZ_CHECK(record.json.empty() || record.form != page_form::none);
        return 0;
    }
    FUZZ_CHECK(record.refusal.empty());
    FUZZ_CHECK(record.json.find('\n') == std::string::npos);
    FUZZ_CHECK(record.json.size() <= size * BYTES_PER_INPUT_BYTE + FIXED_RECORD_BYTES);
    bool non_ascii = false;
    FUZZ_CHECK(is_utf8_text(record.json, &non_ascii));

    json_document document = decode_item_reply(record.json.data(), record.json.size());
    item_reply_class reply = classify_item_reply(document.get());
    FUZZ_CHECK(reply.kind == item_reply_kind::item);
    item_record mapped;
    FUZZ_CHECK(map_item_record(reply.item, &mapped) == 1);
    FUZZ_CHECK(find_bad_number(mapped).column == nullptr);
    FUZZ_CHECK(all_digits(mapped.num_id) && mapped.num_id.size() <= PAGE_ID_DIGITS_MAX);
    FUZZ_CHECK(mapped.num_id == record.item_id);
    if (record.form == page_form::open_platform) return 0;  // the open platform's own record
    // The converter's own records hold the marketplace's limits.
    FUZZ_CHECK(mapped.num >= 0 && mapped.num <= QUANTITY_MAX);
    FUZZ_CHECK(mapped.cid >= 0);
    const size_t dot = mapped.price.find('.');
    FUZZ_CHECK(dot != std::string::npos && mapped.price.size() == dot + 3);
    FUZZ_CHECK(mapped.price != "0.00" && dot <= 9);
    FUZZ_CHECK(mapped.valid_thru == 7 && mapped.has_invoice == 0 && mapped.has_warranty == 0);
    check_skus(mapped.skuProps);
    return 0;
}
