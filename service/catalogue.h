// The catalogue folder the reference vendor service answers from:
//   DIR/startup.txt, DIR/rules.txt, DIR/items/ID.json, DIR/www/..., DIR/shop/NAME/N.html,
//   DIR/pages/ID.html (the demo item pages)
#pragma once

#include <string>

struct catalogue {
    std::string dir;   // the catalogue folder, no trailing "/"
    std::string base;  // "http://127.0.0.1:PORT", put in place of {{base}} in every text served
};

// Reads a whole file; 0 when it cannot be read.
int read_whole_file(const std::string& path, std::string* out);
// Replaces every "{{base}}" by `base`.
std::string fill_base(const std::string& text, const std::string& base);
// Content type by extension; `is_text` tells whether {{base}} is filled in.
std::string content_type_of(const std::string& path, bool* is_text);
// 1 when `id` is a plain item id (1 to 20 decimal digits), so it can name a file.
int is_item_id(const std::string& id);
// The highest page number of a sample shop page.
constexpr int SHOP_PAGE_MAX = 9999;

// Maps a request path onto a file under DIR/www ("/" and folders give their index.html) and
// gives its real path. 0 when it is not a regular file whose real path, symbolic links
// resolved, lies inside the real DIR/www.
int static_file_path(const catalogue& cat, const std::string& request_path, std::string* out);
// Maps a sample shop page onto the real path of DIR/shop/NAME/N.html. `name` is one decoded path
// segment (no "/", not "." or "..", no NUL); N is the value of the last "pageNo=" in `raw_query`
// (1 when there is none; 1 to SHOP_PAGE_MAX, decimal digits only). 0 when the name or number is
// refused or the file is not a regular file inside the real DIR/shop.
int shop_page_path(const catalogue& cat, const std::string& name, const std::string& raw_query,
                   std::string* out);
// Maps an item id onto the real path of DIR/pages/ID.html, the item's page. 0 when the id is no
// plain item id or the file is not a regular file inside the real DIR/pages.
int item_page_path(const catalogue& cat, const std::string& id, std::string* out);
