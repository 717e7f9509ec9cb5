// Reading the trees of page literals: members by their exact names, scalar texts, and an index
// for objects looked up once per SKU.
#pragma once

#include <cjson/cJSON.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

// The first member `key` (exact case) of an object; null for anything else.
const cJSON* page_member(const cJSON* object, const char* key);
// The member at the end of `keys`, each looked up in the one before; null when one is missing.
const cJSON* page_path(const cJSON* root, std::initializer_list<const char*> keys);
// The text of a text or a number (its JSON text); "" for anything else.
std::string page_scalar(const cJSON* value);
// Whether the value is a text or a number.
bool page_has_scalar(const cJSON* value);

// The members of one object by name (the first of each name), so that looking up one per SKU
// stays linear.
class page_member_index {
  public:
    explicit page_member_index(const cJSON* object);
    const cJSON* find(std::string_view key) const;

  private:
    std::unordered_map<std::string_view, const cJSON*> members_;
};
