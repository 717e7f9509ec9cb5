// Category addresses and the addresses built from them: the clean-up, mall recognition, page
// and restart addresses, and the item page addresses of a harvest's result. Texts are GBK.
#pragma once

#include <string>

// Bytes of a typed category address that are read; the rest is ignored.
inline constexpr size_t CATEGORY_ADDRESS_MAX = 1023;
// Longest address built from it (page and restart addresses).
inline constexpr size_t BUILT_ADDRESS_MAX = 2047;
// The paging parameter the harvest owns.
inline constexpr const char* PAGE_PARAMETER = "pageNo=";

// The address as read: its first CATEGORY_ADDRESS_MAX bytes, not splitting a GBK character.
std::string category_address_input(const std::string& typed);

// Every "pageNo=" becomes "rnd=", then the last "#" becomes "&": the address keeps no paging of
// its own and its fragment joins the query.
std::string clean_category_address(const std::string& address);

// Whether a cleaned address belongs to the mall: it contains "." MALL_LABEL "." or
// "." MALL_ALT_DOMAIN "/" (case-sensitive).
bool is_mall_address(const std::string& cleaned);

// The address before the first "/" that follows its first "//" (scheme and host, no slash).
// Without "//" the search starts at the beginning; without such a "/" it is the whole address.
std::string scheme_and_host(const std::string& address);

// Page n of a category: the cleaned address followed by "&pageNo=n&".
std::string category_page_address(const std::string& cleaned, int n);

// Whether an address may be fetched: at most BUILT_ADDRESS_MAX bytes and no control byte, which
// would end the request line early.
bool address_is_fetchable(const std::string& address);

// "http://" host "/item.htm?id=" id, the host MALL_ITEM_HOST for the mall and MARKET_ITEM_HOST
// otherwise.
std::string harvest_item_page_address(const char* id, bool is_mall);
