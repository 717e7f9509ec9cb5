// An item record reply as the vendor's service sends it: decoding (with the conversion to GBK),
// telling its kind and mapping it onto the cache row's fields.
#include <string>

#include "acquire/item_record.h"
#include "model/item_list.h"
#include "support.h"

namespace {

bool all_digits(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

size_t text_bytes(const item_record& r) {
    const std::string* texts[] = {
        &r.title,     &r.location_state, &r.location_city, &r.price,         &r.description,
        &r.cateProps, &r.props_name,     &r.picture,       &r.prop_img,      &r.skuProps,
        &r.inputPids, &r.inputValues,    &r.propAlias,     &r.num_id,        &r.foodparame,
        &r.features,  &r.item_size,      &r.item_weight,   &r.wireless_desc, &r.subtitle};
    size_t total = 0;
    for (const std::string* t : texts) total += t->size();
    return total;
}

// Fixed texts a mapping adds whatever the reply's size: the food safety labels.
constexpr size_t FIXED_TEXT_ALLOWANCE = 1024;
// Bytes the mapping may write per byte of reply: separators per picture and SKU, numbers
// written out in full.
constexpr size_t BYTES_PER_REPLY_BYTE = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* body = reinterpret_cast<const char*>(data);
    json_document document = decode_item_reply(body, size);
    item_reply_class kind = classify_item_reply(document.get());
    if (!document) FUZZ_CHECK(kind.kind == item_reply_kind::unparseable);
    if (kind.kind == item_reply_kind::service_error) FUZZ_CHECK(kind.sub_msg.size() <= size);
    if (kind.kind != item_reply_kind::item) return 0;
    FUZZ_CHECK(kind.item != nullptr);

    item_record record;
    item_record_note note;
    if (!map_item_record(kind.item, &record, &note)) {
        // A refused record says why.
        FUZZ_CHECK(!note.refusal.empty());
        return 0;
    }
    FUZZ_CHECK(note.refusal.empty());
    // The id is the cache key and the item list's id: whole digits that fit its field.
    FUZZ_CHECK(!record.num_id.empty());
    FUZZ_CHECK(record.num_id.size() <= LIST_ID_BYTES);
    FUZZ_CHECK(all_digits(record.num_id));
    FUZZ_CHECK(text_bytes(record) <= size * BYTES_PER_REPLY_BYTE + FIXED_TEXT_ALLOWANCE);
    bad_number bad = find_bad_number(record);
    if (!bad.column) FUZZ_CHECK(!record.price.empty() && all_digits(record.price.substr(0, 1)));
    return 0;
}
