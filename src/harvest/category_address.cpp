/*
 * Cleans, tests and builds harvest addresses by plain text search, without parsing them. The mall
 * check and the page builder expect the result of clean_category_address.
 */
#include "harvest/category_address.h"

#include <cstdlib>

#include "acquire/item_ids.h"
#include "common/settings.h"
#include "util/gbk.h"
#include "util/text.h"

std::string category_address_input(const std::string& typed) {
    return gbk_prefix(typed, CATEGORY_ADDRESS_MAX);
}

std::string clean_category_address(const std::string& address) {
    std::string text = address;
    // A non-null result is a separate buffer, freed here once copied; null leaves the text as it
    // was.
    if (char* replaced = replace_all(text.c_str(), PAGE_PARAMETER, "rnd=")) {
        text = replaced;
        free(replaced);
    }
    size_t hash = text.rfind('#');
    if (hash != std::string::npos) text[hash] = '&';
    return text;
}

bool is_mall_address(const std::string& cleaned) {
    const app_settings& s = settings();
    return cleaned.find("." + s.MALL_LABEL + ".") != std::string::npos ||
           cleaned.find("." + s.MALL_ALT_DOMAIN + "/") != std::string::npos;
}

std::string scheme_and_host(const std::string& address) {
    size_t slashes = address.find("//");
    // Starting past the "//" keeps its own slashes from ending the host: "//ab/c" searches from 2,
    // finds 4 and gives "//ab".
    size_t from = slashes == std::string::npos ? 0 : slashes + 2;
    size_t slash = address.find('/', from);
    return slash == std::string::npos ? address : address.substr(0, slash);
}

std::string category_page_address(const std::string& cleaned, int n) {
    return cleaned + "&" + PAGE_PARAMETER + std::to_string(n) + "&";
}

bool address_is_fetchable(const std::string& address) {
    if (address.size() > BUILT_ADDRESS_MAX) return false;
    // The unsigned type matters: as negative signed values, GBK bytes from 0x80 up would fall
    // below 0x20 and be refused.
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::string harvest_item_page_address(const char* id, bool is_mall) {
    const app_settings& s = settings();
    return item_page_address_on(is_mall ? s.MALL_ITEM_HOST : s.MARKET_ITEM_HOST, id);
}
