// The item record the page converter writes: checked values in, one line of JSON in the shape
// of the open platform's answer out.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The values of one record, each checked already (ids digits, prices and quantities in range).
struct page_record_values {
    std::string id;  // num_iid
    std::string title, cid, price;
    std::string state, city;
    long long num = 0;
    std::string desc, wireless_desc, subtitle;
    std::string props, props_name, property_alias;
    std::vector<std::string> images;
    std::vector<std::pair<std::string, std::string>> prop_imgs;  // properties, url

    struct sku {
        std::string sku_id;  // "" when the page gives none
        std::string price;
        long long quantity;
        std::string properties;
    };
    std::vector<sku> skus;
};

// {"item_get_response":{"item":{...}}} on one line (UTF-8), with the neutral values of the
// fields no page carries: valid_thru 7, has_invoice and has_warranty false, input_pids and
// input_str "". Ids are written as JSON numbers. "" when memory ran out.
std::string page_record_json(const page_record_values& values);
