// A small shop for harvest tests: rules in the form the vendor's service sends, and category
// pages in the markup those rules describe, written into a catalogue of the reference service.
#pragma once

#include <string>
#include <vector>

struct temp_dir;

// Cookies of the two site kinds in the test rules.
inline constexpr const char* TEST_MARKET_COOKIE = "cna=market";
inline constexpr const char* TEST_MALL_COOKIE = "cna=mall";

// The 22 test rules joined by "~" (UTF-8, as served). `field_18` replaces the async element id
// that switches the login option ("null" hides it).
std::string test_rules_text(const std::string& field_18 = "J_AsyncHolder");

// Body of a marketplace category page (UTF-8): `before` and `after` the list are taken as they
// are; `count` < 0 leaves out the page info.
std::string market_page(const std::vector<std::string>& ids, int n, int count,
                        const std::string& before = "", const std::string& after = "");
// A mall category page.
std::string mall_page(const std::vector<std::string>& ids, int n, int count);
// A page without a list whose list loads from `path`.
std::string async_page(const std::string& path);
// A marketplace category page whose list (and the page info that ends it) its script writes
// shortly after the load, as the browser path meets it.
std::string scripted_list_page(const std::vector<std::string>& ids, int n, int count);

// Writes `utf8_html` in GBK as catalogue/shop/NAME/N.html (folders made as needed).
void write_shop_page(const temp_dir& catalogue, const std::string& name, int n,
                     const std::string& utf8_html);
// Writes rules.txt and startup.txt.
void write_shop_basics(const temp_dir& catalogue, const std::string& rules = test_rules_text());
