// What the converter takes from a page's models about one item, before any value is checked:
// the texts as the page writes them, and what was found wanting on the way.
#pragma once

#include <string>
#include <vector>

#include "acquire/page_forms.h"

// One value of a sale property ("pid:vid" with its name, alias and picture).
struct page_sale_value {
    std::string vid;
    std::string name;   // the value's name as the page lists it
    std::string alias;  // the seller's own name for it ("" when the page gives none)
    std::string image;  // the value's picture ("" when none)
};

struct page_sale_property {
    std::string pid;
    std::string name;  // "" when the page does not say
    std::vector<page_sale_value> values;
};

struct page_sku {
    std::string sku_id;      // "" when the page gives none
    std::string properties;  // "pid:vid;pid:vid"
    std::string price;       // the listed price; "" when the page has none for the SKU
    std::string quantity;    // "" when the page has none
};

// What the findings list holds: what was read, filled with a neutral value, lacking, or noted.
enum class finding_kind { read, filled, lacked, note };

struct page_finding {
    finding_kind kind;
    std::string text;  // UTF-8
};

struct page_item {
    std::string id, title, subtitle, cid;
    std::string price;     // the listed price (a range "a-b" allowed)
    std::string quantity;  // the item's own, used when it has no SKUs
    std::string place;     // the shipping place as the page writes it ("广东东莞")
    std::vector<std::string> images;
    std::vector<page_sale_property> properties;
    std::vector<page_sku> skus;
    std::vector<std::string> attributes;  // "name: value" of the attributes without ids
    bool has_desc = false, has_wireless_desc = false;
    std::string desc, wireless_desc;
    std::vector<page_finding> findings;
};

void add_finding(page_item* item, finding_kind kind, std::string text);

// The item of a part of the mobile model (mobile page, getdetail or pcdetail answer), with the
// live layer of another part when its own has none (null: none).
void mobile_page_item(const page_part& part, const cJSON* other_live, page_item* out);

// The item of a PC part (Tmall's TShop.Setup, Taobao's g_config and Hub sku data, the older
// phone page's itemDO), the sale property names from `html` (the part's own, or the page that
// came with an answer).
void pc_page_item(const page_part& part, const page_html_facts& html, page_item* out);

// The address a PC part names for its description (descUrl) as the page writes it; "" for other
// forms and pages without one.
std::string page_part_desc_url(const page_part& part);
