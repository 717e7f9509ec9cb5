#include "acquire/item_record.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "util/clock.h"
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

void append_utf8(std::string* out, unsigned long cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Writes "\uXXXX" escapes of printable characters as UTF-8 bytes, so that the GBK conversion
// that follows sees them; otherwise the parser would put UTF-8 bytes into GBK texts. Escapes
// the JSON syntax needs (quote, backslash, control characters) and broken ones stay as written.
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
            if (low < 0xDC00 || low > 0xDFFF) {
                out.append(p, 6);
                p += 6;
                continue;
            }
            append_utf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            p += 12;
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out.append(p, 6);
        } else {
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

bool integer_value(const cJSON* value, long long* out) {
    if (!cJSON_IsNumber(value) || !(std::fabs(value->valuedouble) < INTEGER_LIMIT)) return false;
    *out = static_cast<long long>(value->valuedouble);
    return true;
}

bool flag_value(const cJSON* value, long long* out) {
    if (!cJSON_IsBool(value)) return false;
    *out = cJSON_IsTrue(value) ? 1 : 0;
    return true;
}

// Optional texts: absent (or not a text) gives "".
void optional_text(const cJSON* value, std::string* out) {
    if (!text_value(value, out)) out->clear();
}

bool item_id_value(const cJSON* value, std::string* out) {
    if (!cJSON_IsNumber(value)) return false;
    double id = value->valuedouble;
    // The limit holds for the id as printed: a fraction just below it rounds up to 16 digits.
    if (!(id >= 0 && std::nearbyint(id) < ITEM_ID_LIMIT)) return false;
    char text[32];
    if (id == std::floor(id) && !std::signbit(id)) {  // whole: the digits "%0.0lf" would print
        auto written = std::to_chars(text, text + sizeof text, static_cast<long long>(id));
        out->assign(text, written.ptr);
        return true;
    }
    snprintf(text, sizeof text, "%0.0lf", id);
    out->assign(text);
    return true;
}

// The array at container -> name, or null when either is absent. `ok` turns false when the
// array member exists but is no array.
const cJSON* optional_array(const item_members& item, item_key container, const char* name,
                            bool* ok) {
    const cJSON* array = cJSON_GetObjectItem(item.get(container), name);
    if (array && !cJSON_IsArray(array)) *ok = false;
    return cJSON_IsArray(array) ? array : nullptr;
}

bool build_picture(const item_members& item, std::string* out) {
    bool ok = true;
    const cJSON* element;
    cJSON_ArrayForEach(element, optional_array(item, "item_imgs", "item_img", &ok)) {
        const cJSON* url = cJSON_GetObjectItem(element, "url");
        if (!cJSON_IsString(url)) return false;
        out->append(url->valuestring).push_back(';');
    }
    return ok;
}

bool build_prop_img(const item_members& item, std::string* out) {
    bool ok = true;
    const cJSON* element;
    static constexpr const char* KEYS[] = {"properties", "url"};
    cJSON_ArrayForEach(element, optional_array(item, "prop_imgs", "prop_img", &ok)) {
        const cJSON* values[2];
        find_members(element, KEYS, values);
        if (!cJSON_IsString(values[0]) || !cJSON_IsString(values[1])) return false;
        out->append(values[0]->valuestring).push_back('|');
        out->append(values[1]->valuestring).push_back(';');
    }
    return ok;
}

// The text of a string value, or null when it is absent or of another type.
const char* string_text(const cJSON* value) {
    return cJSON_IsString(value) ? value->valuestring : nullptr;
}

bool build_sku_props(const item_members& item, std::string* out) {
    bool ok = true;
    const cJSON* element;
    static constexpr const char* KEYS[] = {"price", "quantity", "properties"};
    cJSON_ArrayForEach(element, optional_array(item, "skus", "sku", &ok)) {
        const cJSON* values[3];
        find_members(element, KEYS, values);
        const char* price = string_text(values[0]);
        const char* properties = string_text(values[2]);
        long long quantity = 0;
        if (!price || !properties || !integer_value(values[1], &quantity)) return false;
        char number[24];
        auto written = std::to_chars(number, number + sizeof number, quantity);
        out->append(price).push_back(':');
        out->append(number, written.ptr).append("::").append(properties).push_back(';');
    }
    return ok;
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

bool read_required_scalars(const item_members& item, item_record* r) {
    const cJSON* location = item.get("location");
    return text_value(item.get("title"), &r->title) && integer_value(item.get("cid"), &r->cid) &&
           text_value(cJSON_GetObjectItem(location, "state"), &r->location_state) &&
           text_value(cJSON_GetObjectItem(location, "city"), &r->location_city) &&
           text_value(item.get("price"), &r->price) && integer_value(item.get("num"), &r->num) &&
           integer_value(item.get("valid_thru"), &r->valid_thru) &&
           flag_value(item.get("has_invoice"), &r->has_invoice) &&
           flag_value(item.get("has_warranty"), &r->has_warranty) &&
           text_value(item.get("desc"), &r->description) &&
           text_value(item.get("props"), &r->cateProps) &&
           text_value(item.get("props_name"), &r->props_name) &&
           text_value(item.get("input_pids"), &r->inputPids) &&
           text_value(item.get("input_str"), &r->inputValues) &&
           text_value(item.get("property_alias"), &r->propAlias) &&
           item_id_value(item.get("num_iid"), &r->num_id);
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

int map_item_record(const cJSON* item, item_record* out) {
    if (!cJSON_IsObject(item) || !out) return 0;
    *out = item_record();
    item_members members(item);
    if (!read_required_scalars(members, out)) return 0;
    remove_all(&out->description, "_.webp");
    if (!build_picture(members, &out->picture) || !build_prop_img(members, &out->prop_img) ||
        !build_sku_props(members, &out->skuProps))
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
