// The values of one stored item, as the item data service, a page or a package gives them and
// the store keeps them. Values only: reading a record from JSON is the loader's, keeping it is
// the store's.
#pragma once

#include <string>

// One row of `cache` in insert order (columns `title` .. `wireless_desc2`). Texts are GBK.
// The constant columns carry their fixed values; the list shows num_id, title and price.
struct item_record {
    std::string title;
    long long cid = 0;
    long long stuff_status = 1;
    std::string location_state;
    std::string location_city;
    std::string item_type = "1";
    std::string price;
    std::string auction_increment = "0";
    long long num = 0;
    long long valid_thru = 0;
    long long has_invoice = 0;   // 1 for JSON true
    long long has_warranty = 0;  // 1 for JSON true
    long long approve_status = 1;
    long long has_showcase = 0;
    std::string description;  // `desc` with every "_.webp" removed
    std::string cateProps;    // `props`
    std::string props_name;
    std::string picture;      // "url;" per main image
    std::string prop_img;     // "properties|url;" per property image
    std::string skuProps;     // "price:quantity::properties;" per SKU
    std::string inputPids;    // `input_pids`
    std::string inputValues;  // `input_str`
    std::string propAlias;    // `property_alias`
    std::string auto_fill = "0";
    std::string num_id;  // "%0.0lf" of `num_iid`: the item id and cache key
    std::string is_xinpin = "0";
    std::string foodparame;  // "label:value;" per present food safety key, fixed order
    std::string features;
    std::string item_size;
    std::string item_weight;
    std::string wireless_desc;
    std::string subtitle;  // `sell_point`
    long long atTime = 0;  // Unix seconds when mapped
    std::string picture2;
    std::string description2;
    std::string wireless_desc2;
};
