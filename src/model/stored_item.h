// One stored item as the store hands it back: every column of the item's newest row as text,
// numbers as their digits, exactly as a package line takes them. What an export reads once per
// item; the rewritten texts (picture2, description2, wireless_desc2) are set by the export.
#pragma once

#include <string>

struct stored_item {
    std::string title;
    std::string cid;
    std::string stuff_status;
    std::string location_state;
    std::string location_city;
    std::string item_type;
    std::string price;
    std::string auction_increment;
    std::string num;
    std::string valid_thru;
    std::string has_invoice;
    std::string has_warranty;
    std::string approve_status;
    std::string has_showcase;
    std::string description;
    std::string cateProps;
    std::string props_name;
    std::string picture;   // "url;" per main picture
    std::string prop_img;  // "properties|url;" per SKU picture
    std::string skuProps;
    std::string inputPids;
    std::string inputValues;
    std::string propAlias;
    std::string auto_fill;
    std::string num_id;
    std::string is_xinpin;
    std::string foodparame;
    std::string features;
    std::string item_size;
    std::string item_weight;
    std::string wireless_desc;
    std::string subtitle;
    std::string atTime;
    std::string picture2;  // the package's picture column
    std::string description2;
    std::string wireless_desc2;
};
