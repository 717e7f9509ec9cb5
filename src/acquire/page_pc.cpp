// The PC pages: Tmall's TShop.Setup (and the older phone page's _DATA_Detail with the same
// itemDO and valItemInfo), Taobao's g_config with its Hub sku data. Their sale property names
// and pictures are only in the page's HTML lists.
#include <unordered_map>
#include <unordered_set>

#include "acquire/page_item.h"
#include "acquire/page_json.h"

namespace {

// The places of one PC model that the item is read from.
struct pc_model {
    // These pointers borrow from the parsed page and free nothing, so a model must not outlive the
    // page_part it was built from; desc_url is a copy of its own.
    const cJSON* item = nullptr;      // itemDO, or g_config.idata.item
    const cJSON* sku_info = nullptr;  // valItemInfo
    const cJSON* memo = nullptr;      // propertyMemoMap: the seller's own value names
    std::string desc_url;
};

pc_model tmall_model(const cJSON* model) {
    pc_model m;
    m.item = page_member(model, "itemDO");
    m.sku_info = page_member(model, "valItemInfo");
    // The memo map sits inside valItemInfo, so sku_info has to be set before this lookup.
    m.memo = page_member(m.sku_info, "propertyMemoMap");
    m.desc_url = page_scalar(page_path(model, {"api", "descUrl"}));
    return m;
}

// Taobao keeps its data in two objects: the item and the description address come from `config`,
// the SKUs and memo names from `hub_sku`. The latter may be null, which pc_page_item reports as
// lacking.
pc_model taobao_model(const cJSON* config, const cJSON* hub_sku) {
    pc_model m;
    m.item = page_path(config, {"idata", "item"});
    m.sku_info = page_member(hub_sku, "valItemInfo");
    m.memo = page_member(m.sku_info, "propertyMemoMap");
    m.desc_url = page_scalar(page_member(config, "descUrl"));
    return m;
}

// The first member of `object` among `keys` that holds a text or number.
std::string first_scalar(const cJSON* object, std::initializer_list<const char*> keys) {
    // The order of the keys is their preference: with {"reservePrice", "price"}, "price" counts
    // only when "reservePrice" holds no text or number.
    for (const char* key : keys) {
        const cJSON* value = page_member(object, key);
        if (page_has_scalar(value)) return page_scalar(value);
    }
    return std::string();
}

// Appends to `out` without clearing it. A null list adds nothing, because cJSON_ArrayForEach
// checks for null before it takes the first child.
void read_images(const cJSON* list, std::vector<std::string>* out) {
    const cJSON* image;
    cJSON_ArrayForEach(image, list) {
        if (page_has_scalar(image)) out->push_back(page_scalar(image));
    }
}

void read_item(const pc_model& m, const cJSON* config, const page_html_facts& html,
               page_item* out) {
    out->id = first_scalar(m.item, {"itemId", "id"});
    // Some pages may hold the id only at the top of the model, so that place is tried once itemDO
    // has given none.
    if (out->id.empty()) out->id = first_scalar(config, {"itemId"});
    out->title = first_scalar(m.item, {"title"});
    out->subtitle = first_scalar(m.item, {"subtitle"});
    out->cid = first_scalar(m.item, {"categoryId", "cid"});
    out->price = first_scalar(m.item, {"reservePrice", "price"});
    out->quantity = first_scalar(m.item, {"quantity"});
    out->place = first_scalar(m.item, {"prov"});
    read_images(page_member(m.item, "auctionImages"), &out->images);
    // The picture sources are alternatives, never merged: auctionImages first, then the thumbnails
    // of the HTML, and the item's "images" only when both gave nothing.
    if (out->images.empty()) out->images = html.thumbnails;
    if (out->images.empty()) read_images(page_member(m.item, "images"), &out->images);
}

// "a:b" split at its first colon.
std::pair<std::string, std::string> split_pair(const std::string& pair) {
    // "1627207:28341" gives {"1627207", "28341"}, "1:2:3" gives {"1", "2:3"}, and a text without a
    // colon comes back whole with an empty second half.
    const size_t colon = pair.find(':');
    if (colon == std::string::npos) return {pair, std::string()};
    return {pair.substr(0, colon), pair.substr(colon + 1)};
}

// The properties of the HTML lists; each value's alias is the seller's memo name when the
// page has one, else its listed name.
void html_properties(const page_html_facts& html, const cJSON* memo, page_item* out) {
    const page_member_index memos(memo);
    for (const html_sale_property& list : html.properties) {
        page_sale_property* property = nullptr;
        for (const html_sale_value& value : list.values) {
            auto [pid, vid] = split_pair(value.pid_vid);
            // The pid is compared with that of the property before it, so one HTML list whose
            // values change pid is split into several properties, each with the list's name.
            // Repeated pairs are kept here; check_properties drops them later.
            if (!property || property->pid != pid) {
                out->properties.push_back({pid, list.name, {}});
                // The pointer is taken anew after each push_back, since growth of the vector may
                // move its elements.
                property = &out->properties.back();
            }
            std::string alias = page_scalar(memos.find(value.pid_vid));
            if (alias.empty()) alias = value.name;
            property->values.push_back({vid, value.name, alias, value.image});
        }
    }
}

// Without HTML lists: the value ids of the SKUs, named by the memo or by skuList's names;
// the property names are unknown.
void sku_properties(const page_item& item, const cJSON* sku_info, const cJSON* memo,
                    page_item* out) {
    std::unordered_map<std::string, std::string> names;  // "pid:vid" -> name
    const cJSON* sku;
    cJSON_ArrayForEach(sku, page_member(sku_info, "skuList")) {
        const std::string pvs = page_scalar(page_member(sku, "pvs"));
        const std::string list = page_scalar(page_member(sku, "names"));
        std::vector<std::string> pairs, words;
        // The bound is `<=` so that the text after the last ';' is reached too; there e becomes
        // the size and the next s ends the loop. Empty pieces, as from ";;", are passed over.
        for (size_t s = 0, e; s <= pvs.size(); s = e + 1) {
            e = pvs.find(';', s);
            if (e == std::string::npos) e = pvs.size();
            if (e > s) pairs.push_back(pvs.substr(s, e - s));
        }
        for (size_t s = 0, e; s <= list.size(); s = e + 1) {
            e = list.find(' ', s);
            if (e == std::string::npos) e = list.size();
            if (e > s) words.push_back(list.substr(s, e - s));
        }
        // Names are matched to pairs by position, which holds only when both counts agree:
        // "1:2;3:4" with "黑色 S" names both pairs, but a name with a space inside gives three words
        // and the entry is skipped. emplace keeps the first name found for a pair.
        if (pairs.size() == words.size())
            for (size_t i = 0; i < pairs.size(); i++) names.emplace(pairs[i], words[i]);
    }
    const page_member_index memos(memo);
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, size_t> property_of;  // pid -> index in out->properties
    // `item` and `out` are the same object in pc_page_item's call; this works because the loop
    // reads only `skus` and appends only to `properties`.
    for (const page_sku& one : item.skus) {
        for (size_t s = 0, e; s <= one.properties.size(); s = e + 1) {
            e = one.properties.find(';', s);
            if (e == std::string::npos) e = one.properties.size();
            const std::string pair = one.properties.substr(s, e - s);
            // The same pair recurs in many SKUs; only its first appearance makes a value, so
            // values keep the order in which the SKUs first use them.
            if (pair.empty() || !seen.insert(pair).second) continue;
            auto [pid, vid] = split_pair(pair);
            std::string alias = page_scalar(memos.find(pair));
            // The skuList name and the memo alias stand in for each other, so both are empty only
            // when neither source knows the pair.
            std::string name = names.count(pair) ? names[pair] : alias;
            if (alias.empty()) alias = name;
            // The size before the push is the index the new property will get. An index stays
            // valid while the vector grows, and a pid met again leads back to its property.
            auto [at, added] = property_of.emplace(pid, out->properties.size());
            if (added) out->properties.push_back({pid, std::string(), {}});
            out->properties[at->second].values.push_back({vid, name, alias, std::string()});
        }
    }
}

// The SKUs of skuMap {";pid:vid;pid:vid;": {price, stock, skuId}}.
void read_skus(const cJSON* sku_info, page_item* out) {
    const cJSON* entry;
    cJSON_ArrayForEach(entry, page_member(sku_info, "skuMap")) {
        // Only members of a JSON object have a key; an array element has none, and without a key
        // there is no combination to record.
        if (!entry->string) continue;
        std::string key = entry->string;
        // The outer semicolons go: ";1627207:28341;20509:28314;" becomes
        // "1627207:28341;20509:28314". A key of semicolons alone becomes "", which check_sku_pairs
        // refuses later.
        size_t first = key.find_first_not_of(';');
        size_t last = key.find_last_not_of(';');
        key = first == std::string::npos ? std::string() : key.substr(first, last - first + 1);
        out->skus.push_back({page_scalar(page_member(entry, "skuId")), key,
                             page_scalar(page_member(entry, "price")),
                             page_scalar(page_member(entry, "stock"))});
    }
}

}  // namespace

void pc_page_item(const page_part& part, const page_html_facts& html, page_item* out) {
    const bool taobao = part.form == page_form::taobao_pc_page;
    const pc_model m = taobao ? taobao_model(part.model, part.hub_sku) : tmall_model(part.model);
    read_item(m, part.model, html, out);
    // The SKUs must be read before the properties, because the branch without HTML lists tests
    // out->skus and builds the properties from them.
    read_skus(m.sku_info, out);
    if (!html.properties.empty()) {
        html_properties(html, m.memo, out);
    } else if (!out->skus.empty()) {
        sku_properties(*out, m.sku_info, m.memo, out);
        add_finding(out, finding_kind::lacked, "销售属性名称 (只在页面的 HTML 列表中)");
    }
    if (taobao && !part.hub_sku) add_finding(out, finding_kind::lacked, "Hub.config.set('sku')");
    if (!m.desc_url.empty()) add_finding(out, finding_kind::note, "描述地址 " + m.desc_url);
}

// Builds the same model as pc_page_item, only to take the address from it, and records no finding.
// Forms other than these PC and old phone pages give "".
std::string page_part_desc_url(const page_part& part) {
    if (part.form == page_form::taobao_pc_page)
        return taobao_model(part.model, part.hub_sku).desc_url;
    if (part.form == page_form::tmall_pc_page || part.form == page_form::phone_page_old)
        return tmall_model(part.model).desc_url;
    return std::string();
}
