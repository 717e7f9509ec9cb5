#include "acquire/item_record.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "util/clock.h"
#include "util/gbk.h"
#include "util/gbk_text.h"
#include "util/text.h"

namespace {

// Ids are at most 15 digits (the item list's id field); larger numbers are no item id.
constexpr double ITEM_ID_LIMIT = 1e15;
// Integers beyond this cannot be held in 64 bits.
constexpr double INTEGER_LIMIT = 9.0e18;

const char* const FOOD_SECURITY_KEYS[] = {
    "contact",          "design_code",        "factory",
    "factory_site",     "food_additive",      "mix",
    "period",           "plan_storage",       "prd_license_no",
    "product_date_end", "product_date_start", "stock_date_end",
    "stock_date_start", "supplier",           "health_product_no"};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at p (p points at the backslash), or -1.
long escaped_unit(const char* p, const char* end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
    long unit = 0;
    for (int i = 2; i < 6; i++) {
        int v = hex_value(p[i]);
        if (v < 0) return -1;
        unit = unit * 16 + v;
    }
    return unit;
}

// Writes "\uXXXX" escapes of printable characters as UTF-8 bytes, so that the GBK conversion
// that follows sees them; otherwise the parser would put UTF-8 bytes into GBK texts. Escapes
// the JSON syntax needs (quote, backslash, control characters) and broken ones stay as written.
// Half a surrogate pair without its other half (a title cut inside an emoji) has no character
// to convert: it is dropped, as the conversion drops characters GBK cannot carry.
std::string unescape_unicode(const char* body, size_t length) {
    std::string out;
    out.reserve(length);
    const char* end = body + length;
    for (const char* p = body; p < end;) {
        if (*p != '\\' || p + 1 >= end) {
            out.push_back(*p++);
            continue;
        }
        long unit = escaped_unit(p, end);
        if (unit < 0x20 || unit == '"' || unit == '\\') {
            out.append(p, 2);  // any other escape pair, copied whole
            p += 2;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = escaped_unit(p + 6, end);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                p += 12;
                continue;
            }
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            append_utf8(&out, static_cast<unsigned long>(unit));
        }
        p += 6;
    }
    return out;
}

bool has_unicode_escape(const char* body, size_t length) {
    const char* end = body + length;
    for (const char* p = body; p < end; p += 2) {
        p = static_cast<const char*>(memchr(p, '\\', end - p));
        if (!p || p + 1 >= end) return false;
        if (p[1] == 'u') return true;
    }
    return false;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Sets values[k] to the member of `object` named keys[k] (lower case), in one pass over the
// object. A name matches without regard to letter case and the first member with it wins, as
// with cJSON_GetObjectItem, which would walk the whole object once per key.
template <size_t N>
void find_members(const cJSON* object, const char* const (&keys)[N], const cJSON* (&values)[N]) {
    for (const cJSON*& value : values) value = nullptr;
    const cJSON* member;
    cJSON_ArrayForEach(member, object) {
        if (!member->string) continue;
        char first = ascii_lower(member->string[0]);
        for (size_t k = 0; k < N; k++) {
            if (!values[k] && keys[k][0] == first && strcasecmp(keys[k], member->string) == 0)
                values[k] = member;
        }
    }
}

// The members of `item` that the mapping reads.
constexpr const char* ITEM_KEYS[] = {"title",
                                     "cid",
                                     "location",
                                     "price",
                                     "num",
                                     "valid_thru",
                                     "has_invoice",
                                     "has_warranty",
                                     "desc",
                                     "props",
                                     "props_name",
                                     "item_imgs",
                                     "prop_imgs",
                                     "skus",
                                     "input_pids",
                                     "input_str",
                                     "property_alias",
                                     "num_iid",
                                     "food_security",
                                     "features",
                                     "item_size",
                                     "item_weight",
                                     "wireless_desc",
                                     "sell_point"};
constexpr size_t ITEM_KEY_COUNT = sizeof ITEM_KEYS / sizeof ITEM_KEYS[0];

// Reached only by a name missing from ITEM_KEYS, which then fails to compile.
size_t unknown_item_key() {
    return ITEM_KEY_COUNT;
}

// A name of ITEM_KEYS, turned into its index while compiling.
struct item_key {
    size_t index;
    consteval item_key(const char* name) : index(find(name)) {}  // implicit: call sites name keys

  private:
    static consteval size_t find(const char* name) {
        for (size_t k = 0; k < ITEM_KEY_COUNT; k++)
            if (std::string_view(ITEM_KEYS[k]) == name) return k;
        return unknown_item_key();
    }
};

// The members of `item` that the mapping reads, found in one pass over the object.
class item_members {
  public:
    explicit item_members(const cJSON* item) { find_members(item, ITEM_KEYS, values_); }
    const cJSON* get(item_key key) const { return values_[key.index]; }

  private:
    const cJSON* values_[ITEM_KEY_COUNT] = {};
};

bool text_value(const cJSON* value, std::string* out) {
    if (!cJSON_IsString(value) || !value->valuestring) return false;
    out->assign(value->valuestring);
    return true;
}

// Optional texts: absent (or not a text) gives "".
void optional_text(const cJSON* value, std::string* out) {
    if (!text_value(value, out)) out->clear();
}

// A JSON number that is a whole number within 64 bits.
bool whole_value(const cJSON* value, long long* out) {
    if (!cJSON_IsNumber(value)) return false;
    const double number = value->valuedouble;
    if (!(std::fabs(number) < INTEGER_LIMIT) || number != std::floor(number)) return false;
    *out = static_cast<long long>(number);
    return true;
}

// A member that the mapping may fill with its neutral value: absent, or null.
bool lacking(const cJSON* value) {
    return !value || cJSON_IsNull(value);
}

// The JSON text of a value for a log line; numbers in their shortest exact form (cJSON would
// print -0 as 0).
std::string printed(const cJSON* value) {
    if (cJSON_IsNumber(value)) {
        char number[32];
        auto written = std::to_chars(number, number + sizeof number, value->valuedouble);
        return std::string(number, written.ptr);
    }
    char* text = cJSON_PrintUnformatted(value);
    std::string out = text ? log_excerpt(text) : std::string();
    cJSON_free(text);
    return out;
}

// Reads the members of one record: the first reason to refuse it, and the optional members it
// had to fill, go into the caller's note.
class record_reader {
  public:
    explicit record_reader(item_record_note* note) : note_(note) {}

    // Each returns false (the record is refused) with the reason kept.
    bool missing(const std::string& member) { return refuse(GBK_TEXT("宝贝数据缺少 ") + member); }
    bool wrong_type(const std::string& member) {
        return refuse(GBK_TEXT("宝贝数据中 ") + member + GBK_TEXT(" 的类型不对"));
    }
    bool refuse(const std::string& reason) {
        if (note_ && note_->refusal.empty()) note_->refusal = reason;
        return false;
    }
    void filled(const char* member) {
        if (note_) note_->filled.emplace_back(member);
    }

    bool text(const cJSON* value, const std::string& member, std::string* out) {
        if (!value) return missing(member);
        return text_value(value, out) || wrong_type(member);
    }
    // A JSON number that is a whole number within 64 bits: 1.5 is no quantity.
    bool whole(const cJSON* value, const std::string& member, long long* out) {
        return whole_value(value, out) || whole_problem(value, member);
    }
    // Why `value` is no whole number (false, the reason kept).
    bool whole_problem(const cJSON* value, const std::string& member) {
        if (!value) return missing(member);
        if (!cJSON_IsNumber(value)) return wrong_type(member);
        return refuse(GBK_TEXT("宝贝数据中 ") + member + GBK_TEXT(" 不是整数: ") + printed(value));
    }
    bool flag(const cJSON* value, const std::string& member, long long* out) {
        if (!value) return missing(member);
        if (!cJSON_IsBool(value)) return wrong_type(member);
        *out = cJSON_IsTrue(value) ? 1 : 0;
        return true;
    }

    // The same for members the record may lack: absent or null gives the neutral value.
    bool optional_text(const cJSON* value, const char* member, std::string* out) {
        if (!lacking(value)) return text(value, member, out);
        out->clear();
        filled(member);
        return true;
    }
    bool optional_whole(const cJSON* value, const char* member, long long neutral, long long* out) {
        if (!lacking(value)) return whole(value, member, out);
        *out = neutral;
        filled(member);
        return true;
    }
    bool optional_flag(const cJSON* value, const char* member, long long* out) {
        if (!lacking(value)) return flag(value, member, out);
        *out = 0;
        filled(member);
        return true;
    }

  private:
    item_record_note* note_;
};

// The item id: a whole, non-negative number below ITEM_ID_LIMIT, printed in digits. A fraction
// is refused, never rounded to the id of another item; so is negative zero ("-0" is no id).
bool item_id_value(const cJSON* value, record_reader& reader, std::string* out) {
    if (!value) return reader.missing("num_iid");
    if (!cJSON_IsNumber(value)) return reader.wrong_type("num_iid");
    const double id = value->valuedouble;
    if (!(id >= 0 && id < ITEM_ID_LIMIT) || id != std::floor(id) || std::signbit(id))
        return reader.refuse(GBK_TEXT("宝贝数据中 num_iid 不是宝贝 ID: ") + printed(value));
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, static_cast<long long>(id));
    out->assign(text, written.ptr);
    return true;
}

// The array at container -> name, or null when either is absent. Refused (false) when the
// array member exists but is no array.
bool optional_array(const item_members& item, item_key container, const char* name,
                    record_reader& reader, const cJSON** array) {
    *array = cJSON_GetObjectItem(item.get(container), name);
    if (*array && !cJSON_IsArray(*array))
        return reader.wrong_type(std::string(ITEM_KEYS[container.index]) + "." + name);
    return true;
}

// The name of element `index` of an array member, for the log: "skus.sku[2].price".
std::string element_member(const char* array, size_t index, const char* member) {
    return std::string(array) + "[" + std::to_string(index) + "]." + member;
}

bool element_text(const cJSON* value, const char* array, size_t index, const char* member,
                  record_reader& reader, const char** out) {
    if (!value) return reader.missing(element_member(array, index, member));
    if (!cJSON_IsString(value)) return reader.wrong_type(element_member(array, index, member));
    *out = value->valuestring;
    return true;
}

bool build_picture(const item_members& item, record_reader& reader, std::string* out) {
    const cJSON* array = nullptr;
    if (!optional_array(item, "item_imgs", "item_img", reader, &array)) return false;
    const cJSON* element;
    size_t index = 0;
    cJSON_ArrayForEach(element, array) {
        const char* url = nullptr;
        if (!element_text(cJSON_GetObjectItem(element, "url"), "item_imgs.item_img", index++, "url",
                          reader, &url))
            return false;
        out->append(url).push_back(';');
    }
    return true;
}

bool build_prop_img(const item_members& item, record_reader& reader, std::string* out) {
    const cJSON* array = nullptr;
    if (!optional_array(item, "prop_imgs", "prop_img", reader, &array)) return false;
    const cJSON* element;
    size_t index = 0;
    static constexpr const char* KEYS[] = {"properties", "url"};
    static constexpr const char* NAME = "prop_imgs.prop_img";
    cJSON_ArrayForEach(element, array) {
        const cJSON* values[2];
        find_members(element, KEYS, values);
        const char* properties = nullptr;
        const char* url = nullptr;
        if (!element_text(values[0], NAME, index, KEYS[0], reader, &properties) ||
            !element_text(values[1], NAME, index, KEYS[1], reader, &url))
            return false;
        out->append(properties).push_back('|');
        out->append(url).push_back(';');
        index++;
    }
    return true;
}

// The "pid:vid" pairs of a SKU's properties, without empty pieces.
std::vector<std::string_view> property_pairs(std::string_view properties) {
    std::vector<std::string_view> pairs;
    for (size_t start = 0; start <= properties.size();) {
        size_t end = properties.find(';', start);
        if (end == std::string_view::npos) end = properties.size();
        if (end > start) pairs.push_back(properties.substr(start, end - start));
        start = end + 1;
    }
    return pairs;
}

// Whether the text is already its own key: pairs in ascending order, no empty piece.
bool is_combination_key(std::string_view properties) {
    std::string_view previous;
    for (size_t start = 0; start <= properties.size();) {
        size_t end = properties.find(';', start);
        if (end == std::string_view::npos) end = properties.size();
        const std::string_view pair = properties.substr(start, end - start);
        if (pair.empty() || (start > 0 && !(previous < pair))) return false;
        previous = pair;
        start = end + 1;
    }
    return true;
}

// The SKU combinations of one record, each once however its pairs are ordered (the key of a
// combination is its pairs sorted, joined by ";").
class combination_set {
  public:
    explicit combination_set(size_t count) { keys_.reserve(count); }
    // False when the combination of `properties` is in the set already. The text must outlive
    // the set.
    bool insert(std::string_view properties) {
        if (is_combination_key(properties)) return keys_.insert(properties).second;
        std::vector<std::string_view> pairs = property_pairs(properties);
        std::sort(pairs.begin(), pairs.end());
        std::string key;
        for (std::string_view pair : pairs) key.append(key.empty() ? "" : ";").append(pair);
        if (keys_.count(key)) return false;
        made_.push_back(std::make_unique<std::string>(std::move(key)));
        return keys_.insert(*made_.back()).second;
    }

  private:
    std::unordered_set<std::string_view> keys_;
    std::vector<std::unique_ptr<std::string>> made_;  // the keys that are not a SKU's own text
};

bool build_sku_props(const item_members& item, record_reader& reader, std::string* out) {
    const cJSON* array = nullptr;
    if (!optional_array(item, "skus", "sku", reader, &array)) return false;
    const cJSON* element;
    size_t index = 0;
    static constexpr const char* KEYS[] = {"price", "quantity", "properties"};
    static constexpr const char* NAME = "skus.sku";
    combination_set combinations(static_cast<size_t>(cJSON_GetArraySize(array)));
    cJSON_ArrayForEach(element, array) {
        const cJSON* values[3];
        find_members(element, KEYS, values);
        const char* price = nullptr;
        const char* properties = nullptr;
        long long quantity = 0;
        if (!element_text(values[0], NAME, index, KEYS[0], reader, &price) ||
            (!whole_value(values[1], &quantity) &&
             !reader.whole_problem(values[1], element_member(NAME, index, KEYS[1]))) ||
            !element_text(values[2], NAME, index, KEYS[2], reader, &properties))
            return false;
        // Two SKUs of one combination: the seller tool cannot tell them apart.
        if (!combinations.insert(properties))
            return reader.refuse(GBK_TEXT("宝贝数据中 skus.sku 有重复的销售属性组合: ") +
                                 log_excerpt(properties));
        char number[24];
        auto written = std::to_chars(number, number + sizeof number, quantity);
        out->append(price).push_back(':');
        out->append(number, written.ptr).append("::").append(properties).push_back(';');
        index++;
    }
    return true;
}

// Removes every occurrence of `pattern` in place, left to right, without overlaps. The search
// always runs ahead of the bytes being moved down.
void remove_all(std::string* text, const char* pattern) {
    size_t pattern_length = strlen(pattern);
    size_t hit = text->find(pattern);
    if (hit == std::string::npos) return;
    char* data = text->data();
    size_t write = hit;
    size_t read = hit;
    while (hit != std::string::npos) {
        memmove(data + write, data + read, hit - read);
        write += hit - read;
        read = hit + pattern_length;
        hit = text->find(pattern, read);
    }
    size_t tail = text->size() - read;
    memmove(data + write, data + read, tail);
    text->resize(write + tail);
}

void build_foodparame(const item_members& item, std::string* out) {
    const cJSON* food = item.get("food_security");
    if (!cJSON_IsObject(food)) return;
    for (const char* key : FOOD_SECURITY_KEYS) {
        const cJSON* value = cJSON_GetObjectItem(food, key);
        if (!cJSON_IsString(value)) continue;
        out->append(key).push_back(':');
        out->append(value->valuestring).push_back(';');
    }
}

bool read_location(const item_members& item, record_reader& reader, item_record* r) {
    const cJSON* location = item.get("location");
    if (lacking(location)) {
        reader.filled("location");
        return true;
    }
    if (!cJSON_IsObject(location)) return reader.wrong_type("location");
    return reader.optional_text(cJSON_GetObjectItem(location, "state"), "location.state",
                                &r->location_state) &&
           reader.optional_text(cJSON_GetObjectItem(location, "city"), "location.city",
                                &r->location_city);
}

// The scalar members in the order of the cache row; the first problem refuses the record.
bool read_scalars(const item_members& item, record_reader& reader, item_record* r) {
    return reader.text(item.get("title"), "title", &r->title) &&
           reader.whole(item.get("cid"), "cid", &r->cid) && read_location(item, reader, r) &&
           reader.text(item.get("price"), "price", &r->price) &&
           reader.whole(item.get("num"), "num", &r->num) &&
           reader.optional_whole(item.get("valid_thru"), "valid_thru", ITEM_VALID_THRU_NEUTRAL,
                                 &r->valid_thru) &&
           reader.optional_flag(item.get("has_invoice"), "has_invoice", &r->has_invoice) &&
           reader.optional_flag(item.get("has_warranty"), "has_warranty", &r->has_warranty) &&
           reader.optional_text(item.get("desc"), "desc", &r->description) &&
           reader.optional_text(item.get("props"), "props", &r->cateProps) &&
           reader.text(item.get("props_name"), "props_name", &r->props_name) &&
           reader.optional_text(item.get("input_pids"), "input_pids", &r->inputPids) &&
           reader.optional_text(item.get("input_str"), "input_str", &r->inputValues) &&
           reader.text(item.get("property_alias"), "property_alias", &r->propAlias) &&
           item_id_value(item.get("num_iid"), reader, &r->num_id);
}

}  // namespace

json_document decode_item_reply(const char* body, size_t length) {
    if (!body) return nullptr;
    std::string unescaped;
    if (has_unicode_escape(body, length)) {
        unescaped = unescape_unicode(body, length);
        body = unescaped.data();
        length = unescaped.size();
    }
    // A character never takes more bytes in GBK than in UTF-8, so the input length and a
    // terminator always suffice.
    size_t size = length + 1;
    std::unique_ptr<char[]> text(new char[size]);  // terminated by the conversion
    size_t produced = 0;
    if (text_convert_terminated("utf-8", "gbk", body, length, text.get(), size, &produced) < 0 &&
        produced == 0 && length > 0)
        return nullptr;
    return json_document(cJSON_ParseWithLength(text.get(), produced));
}

item_reply_class classify_item_reply(const cJSON* document) {
    if (!document) return {item_reply_kind::unparseable, nullptr, {}};
    const cJSON* response = cJSON_GetObjectItem(document, "item_get_response");
    if (response) {
        const cJSON* item = cJSON_GetObjectItem(response, "item");
        if (!cJSON_IsObject(item)) return {item_reply_kind::malformed, nullptr, {}};
        return {item_reply_kind::item, item, {}};
    }
    const cJSON* error = cJSON_GetObjectItem(document, "error_response");
    if (!error) return {item_reply_kind::malformed, nullptr, {}};
    const cJSON* sub_msg = cJSON_GetObjectItem(error, "sub_msg");
    if (!cJSON_IsString(sub_msg)) return {item_reply_kind::malformed, nullptr, {}};
    return {item_reply_kind::service_error, nullptr, sub_msg->valuestring};
}

namespace {

// Digits, optionally one "." followed by digits; at most NUMBER_TEXT_LIMIT bytes.
constexpr size_t NUMBER_TEXT_LIMIT = 32;

bool is_decimal_number(const std::string& text) {
    if (text.empty() || text.size() > NUMBER_TEXT_LIMIT) return false;
    size_t i = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++, digits++;
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (text[i++] != '.') return false;
    size_t fraction = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') i++, fraction++;
    return fraction > 0 && i == text.size();
}

}  // namespace

bad_number find_bad_number(const item_record& record) {
    if (!is_decimal_number(record.price)) return {"price", &record.price};
    if (!record.item_weight.empty() && !is_decimal_number(record.item_weight))
        return {"item_weight", &record.item_weight};
    return {nullptr, nullptr};
}

int map_item_record(const cJSON* item, item_record* out, item_record_note* note) {
    if (note) *note = item_record_note();
    record_reader reader(note);
    if (!out) return 0;
    if (!cJSON_IsObject(item)) return reader.wrong_type("item");
    *out = item_record();
    item_members members(item);
    if (!read_scalars(members, reader, out)) return 0;
    remove_all(&out->description, "_.webp");
    if (!build_picture(members, reader, &out->picture) ||
        !build_prop_img(members, reader, &out->prop_img) ||
        !build_sku_props(members, reader, &out->skuProps))
        return 0;
    build_foodparame(members, &out->foodparame);
    optional_text(members.get("features"), &out->features);
    optional_text(members.get("item_size"), &out->item_size);
    optional_text(members.get("item_weight"), &out->item_weight);
    optional_text(members.get("wireless_desc"), &out->wireless_desc);
    optional_text(members.get("sell_point"), &out->subtitle);
    out->atTime = static_cast<long long>(clock_now());
    return 1;
}

int map_item_record(const cJSON* item, item_record* out) {
    return map_item_record(item, out, nullptr);
}

std::string item_record_note_text(const item_record_note& note) {
    if (!note.refusal.empty()) return note.refusal;
    if (note.filled.empty()) return std::string();
    std::string text = GBK_TEXT("宝贝数据缺少可选项，已填默认值:");
    for (const std::string& member : note.filled)
        text += " " + member + "=" + item_record_neutral_value(member);
    return text;
}

std::string item_record_neutral_value(const std::string& member) {
    if (member == "valid_thru") return std::to_string(ITEM_VALID_THRU_NEUTRAL);
    if (member == "has_invoice" || member == "has_warranty") return "false";
    return "\"\"";
}
