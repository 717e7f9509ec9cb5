// The catalogue folder the reference vendor service answers from:
//   DIR/startup.txt, DIR/rules.txt, DIR/items/ID.json, DIR/www/...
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
// Maps a request path onto a file under DIR/www ("/" and folders give their index.html).
// 0 when the path leaves the folder or is not a file.
int static_file_path(const catalogue& cat, const std::string& request_path, std::string* out);
