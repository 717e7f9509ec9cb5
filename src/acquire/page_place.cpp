/*
 * Splits a shipping place into province and city by comparing the start of its UTF-8 text with two
 * fixed tables. Municipalities are tried first and fill both fields, dropping whatever follows
 * them. For a province the administrative suffix is skipped and the rest is trimmed into the city.
 * A text that matches neither table gives two empty strings.
 */
#include "acquire/page_place.h"

#include <string_view>

namespace {

// The municipalities: each stands for its own city.
const char* const MUNICIPALITIES[] = {"北京", "天津", "上海", "重庆"};

const char* const PROVINCES[] = {"河北", "山西", "辽宁", "吉林", "黑龙江", "江苏", "浙江", "安徽",
                                 "福建", "江西", "山东", "河南", "湖北",   "湖南", "广东", "海南",
                                 "四川", "贵州", "云南", "陕西", "甘肃",   "青海", "台湾", "内蒙古",
                                 "广西", "西藏", "宁夏", "新疆", "香港",   "澳门"};

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The rest after the province's own suffix ("省", "市", "自治区", "特别行政区"), if any.
std::string_view after_suffix(std::string_view rest) {
    for (std::string_view suffix :
         {"省", "市", "壮族自治区", "回族自治区", "维吾尔自治区", "自治区", "特别行政区"})
        if (starts_with(rest, suffix)) return rest.substr(suffix.size());
    return rest;
}

std::string city_of(std::string_view rest) {
    constexpr std::string_view CITY = "市";
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The size test keeps a rest that is "市" alone from becoming empty.
    if (rest.size() > CITY.size() && rest.substr(rest.size() - CITY.size()) == CITY)
        rest.remove_suffix(CITY.size());
    return std::string(rest);
}

}  // namespace

page_place split_page_place(const std::string& place) {
    const std::string_view text = place;
    for (const char* municipality : MUNICIPALITIES)
        if (starts_with(text, municipality)) return {municipality, municipality};
    for (const char* province : PROVINCES) {
        if (!starts_with(text, province)) continue;
        const std::string_view rest = text.substr(std::string_view(province).size());
        // "广西壮族自治区南宁市" gives "广西" and "南宁"; a province alone gives an empty city.
        return {province, city_of(after_suffix(rest))};
    }
    return {};
}
