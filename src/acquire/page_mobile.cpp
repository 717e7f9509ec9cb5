// The mobile detail model: item, skuBase, props.groupProps, and the two layers of prices and
// stock (static: mock / mockData; live: _DATA_Mdskip / apiStack[0].value).
#include "acquire/page_item.h"
#include "acquire/page_json.h"

void add_finding(page_item* item, finding_kind kind, std::string text) {
    item->findings.push_back({kind, std::move(text)});
}

namespace {

const cJSON* price_text(const cJSON* layer) {
    return page_path(layer, {"price", "price", "priceText"});
}

void read_item(const cJSON* model, page_item* out) {
    const cJSON* item = page_member(model, "item");
    out->id = page_scalar(page_member(item, "itemId"));
    out->title = page_scalar(page_member(item, "title"));
    out->subtitle = page_scalar(page_member(item, "subtitle"));
    out->cid = page_scalar(page_member(item, "categoryId"));
    const cJSON* image;
    cJSON_ArrayForEach(image, page_member(item, "images")) {
        if (page_has_scalar(image)) out->images.push_back(page_scalar(image));
    }
}

// The sale properties of skuBase; the value names of the phone page are the seller's own, so
// each is its value's alias too.
void read_properties(const cJSON* sku_base, page_item* out) {
    const cJSON* prop;
    cJSON_ArrayForEach(prop, page_member(sku_base, "props")) {
        page_sale_property property{
            page_scalar(page_member(prop, "pid")), page_scalar(page_member(prop, "name")), {}};
        const cJSON* value;
        cJSON_ArrayForEach(value, page_member(prop, "values")) {
            const std::string name = page_scalar(page_member(value, "name"));
            property.values.push_back({page_scalar(page_member(value, "vid")), name, name,
                                       page_scalar(page_member(value, "image"))});
        }
        out->properties.push_back(std::move(property));
    }
}

// The quantity of `key` in a layer's sku2info ("" when it has none).
std::string layer_quantity(const page_member_index& layer, const std::string& key) {
    return page_scalar(page_member(layer.find(key), "quantity"));
}

// SKUs: their listed prices from the static layer, their stock from the live layer where it
// has them (the static layer's are placeholders), else from the static one.
void read_skus(const cJSON* sku_base, const cJSON* static_layer, const cJSON* live_layer,
               page_item* out) {
    const page_member_index static_info(page_path(static_layer, {"skuCore", "sku2info"}));
    const page_member_index live_info(page_path(live_layer, {"skuCore", "sku2info"}));
    size_t from_static = 0;
    const cJSON* sku;
    cJSON_ArrayForEach(sku, page_member(sku_base, "skus")) {
        page_sku one{page_scalar(page_member(sku, "skuId")),
                     page_scalar(page_member(sku, "propPath")),
                     {},
                     {}};
        one.price = page_scalar(page_path(static_info.find(one.sku_id), {"price", "priceText"}));
        one.quantity = layer_quantity(live_info, one.sku_id);
        if (one.quantity.empty()) {
            one.quantity = layer_quantity(static_info, one.sku_id);
            from_static += live_layer != nullptr;
        }
        out->skus.push_back(std::move(one));
    }
    // Key "0" is the item itself: its own stock, used when it has no SKUs.
    out->quantity = layer_quantity(live_info, "0");
    if (out->quantity.empty()) out->quantity = layer_quantity(static_info, "0");
    if (from_static > 0)
        add_finding(out, finding_kind::note,
                    std::to_string(from_static) + " 个 SKU 的库存不在实时层，取自静态层");
}

// Attributes without ids: groupProps [{group: [{name: value}]}], or newProGroup
// [{groupName, attrs: [{name, value}]}].
void read_attributes(const cJSON* model, page_item* out) {
    const cJSON* group;
    cJSON_ArrayForEach(group, page_path(model, {"props", "groupProps"})) {
        const cJSON* list;
        cJSON_ArrayForEach(list, group) {
            const cJSON* pair;
            cJSON_ArrayForEach(pair, list) {
                const cJSON* entry;
                cJSON_ArrayForEach(entry, pair) {
                    if (entry->string && page_has_scalar(entry))
                        out->attributes.push_back(std::string(entry->string) + ": " +
                                                  page_scalar(entry));
                }
            }
        }
    }
    const cJSON* groups = page_member(model, "newProGroup");
    if (!groups) groups = page_path(model, {"props", "newProGroup"});
    cJSON_ArrayForEach(group, groups) {
        const cJSON* attr;
        cJSON_ArrayForEach(attr, page_member(group, "attrs")) {
            out->attributes.push_back(page_scalar(page_member(attr, "name")) + ": " +
                                      page_scalar(page_member(attr, "value")));
        }
    }
}

// The listed price: the static layer's, never the live one (a promotion). A model that is its
// own single layer (the newer PC page's data call) gives the price as the page shows it.
void read_price(const cJSON* static_layer, const cJSON* live_layer, bool single_layer,
                page_item* out) {
    out->price = page_scalar(price_text(static_layer));
    const std::string live = page_scalar(price_text(live_layer));
    if (single_layer && !out->price.empty())
        add_finding(out, finding_kind::note, "价格是页面显示的价格 " + out->price);
    if (!live.empty() && live != out->price)
        add_finding(out, finding_kind::note,
                    "实时价 " + live + " 可能是促销价，未采用" +
                        (out->price.empty() ? std::string() : "；标价 " + out->price));
}

std::string place_of(const cJSON* layer) {
    return page_scalar(page_path(layer, {"delivery", "from"}));
}

}  // namespace

void mobile_page_item(const page_part& part, const cJSON* other_live, page_item* out) {
    const cJSON* model = part.model;
    const cJSON* live = part.live_layer ? part.live_layer : other_live;
    // Without a static layer of its own the model carries its prices itself.
    const bool single_layer = part.static_layer == nullptr;
    const cJSON* static_layer = single_layer ? model : part.static_layer;
    read_item(model, out);
    const cJSON* sku_base = page_member(model, "skuBase");
    read_properties(sku_base, out);
    read_skus(sku_base, static_layer, live, out);
    read_attributes(model, out);
    read_price(static_layer, live, single_layer && live == nullptr, out);
    if (!live && !single_layer)
        add_finding(out, finding_kind::lacked, "实时层 (库存取自静态层，可能是占位数)");
    out->place = place_of(live);
    if (out->place.empty()) out->place = place_of(static_layer);
    if (out->place.empty()) out->place = place_of(model);
}
