#include "acquire/page_record_json.h"

#include "acquire/item_record.h"

namespace {

// Adds members to one object; remembers when an allocation failed.
class object_writer {
  public:
    explicit object_writer(cJSON* object, bool* ok) : object_(object), ok_(ok) {
        if (!object) *ok_ = false;
    }
    void add(const char* key, cJSON* value) {
        if (!object_ || !value || !cJSON_AddItemToObject(object_, key, value)) {
            cJSON_Delete(value);
            *ok_ = false;
        }
    }
    void text(const char* key, const std::string& value) {
        add(key, cJSON_CreateString(value.c_str()));
    }
    void raw(const char* key, const std::string& digits) {
        add(key, cJSON_CreateRaw(digits.c_str()));
    }
    void number(const char* key, long long value) {
        add(key, cJSON_CreateNumber(static_cast<double>(value)));
    }
    void flag(const char* key, bool value) { add(key, cJSON_CreateBool(value)); }

  private:
    cJSON* object_;
    bool* ok_;
};

// {name: [element, ...]} under `key`, each element made by `fill`.
template <typename List, typename Fill>
void add_list(object_writer& parent, const char* key, const char* name, const List& list, bool* ok,
              Fill fill) {
    cJSON* holder = cJSON_CreateObject();
    cJSON* array = cJSON_CreateArray();
    object_writer(holder, ok).add(name, array);
    for (const auto& entry : list) {
        cJSON* element = cJSON_CreateObject();
        object_writer writer(element, ok);
        fill(writer, entry);
        if (!element || !cJSON_AddItemToArray(array, element)) {
            cJSON_Delete(element);
            *ok = false;
        }
    }
    parent.add(key, holder);
}

}  // namespace

std::string page_record_json(const page_record_values& v) {
    bool ok = true;
    json_document root(cJSON_CreateObject());
    cJSON* response = cJSON_CreateObject();
    cJSON* item = cJSON_CreateObject();
    object_writer(response, &ok).add("item", item);
    object_writer(root.get(), &ok).add("item_get_response", response);
    object_writer w(item, &ok);
    w.raw("num_iid", v.id);
    w.text("title", v.title);
    w.raw("cid", v.cid);
    cJSON* location = cJSON_CreateObject();
    object_writer place(location, &ok);
    place.text("state", v.state);
    place.text("city", v.city);
    w.add("location", location);
    w.text("price", v.price);
    w.number("num", v.num);
    w.number("valid_thru", ITEM_VALID_THRU_NEUTRAL);
    w.flag("has_invoice", false);
    w.flag("has_warranty", false);
    w.text("desc", v.desc);
    w.text("props", v.props);
    w.text("props_name", v.props_name);
    add_list(w, "item_imgs", "item_img", v.images, &ok,
             [](object_writer& e, const std::string& url) { e.text("url", url); });
    add_list(w, "prop_imgs", "prop_img", v.prop_imgs, &ok,
             [](object_writer& e, const std::pair<std::string, std::string>& image) {
                 e.text("properties", image.first);
                 e.text("url", image.second);
             });
    add_list(w, "skus", "sku", v.skus, &ok, [](object_writer& e, const page_record_values::sku& s) {
        if (!s.sku_id.empty()) e.raw("sku_id", s.sku_id);
        e.text("price", s.price);
        e.number("quantity", s.quantity);
        e.text("properties", s.properties);
    });
    w.text("input_pids", "");
    w.text("input_str", "");
    w.text("property_alias", v.property_alias);
    w.text("sell_point", v.subtitle);
    w.text("wireless_desc", v.wireless_desc);
    if (!ok) return std::string();
    char* printed = cJSON_PrintUnformatted(root.get());
    if (!printed) return std::string();
    std::string json(printed);
    cJSON_free(printed);
    return json;
}
