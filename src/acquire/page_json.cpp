#include "acquire/page_json.h"

#include <cstring>

#include "acquire/page_literal.h"

const cJSON* page_member(const cJSON* object, const char* key) {
    if (!cJSON_IsObject(object)) return nullptr;
    const cJSON* member;
    cJSON_ArrayForEach(member, object) {
        if (member->string && strcmp(member->string, key) == 0) return member;
    }
    return nullptr;
}

const cJSON* page_path(const cJSON* root, std::initializer_list<const char*> keys) {
    const cJSON* at = root;
    for (const char* key : keys) at = page_member(at, key);
    return at;
}

std::string page_scalar(const cJSON* value) {
    const char* text = literal_scalar_text(value);
    return text ? std::string(text) : std::string();
}

bool page_has_scalar(const cJSON* value) {
    return literal_scalar_text(value) != nullptr;
}

page_member_index::page_member_index(const cJSON* object) {
    if (!cJSON_IsObject(object)) return;
    const cJSON* member;
    cJSON_ArrayForEach(member, object) {
        if (member->string) members_.emplace(member->string, member);
    }
}

const cJSON* page_member_index::find(std::string_view key) const {
    auto found = members_.find(key);
    return found == members_.end() ? nullptr : found->second;
}
