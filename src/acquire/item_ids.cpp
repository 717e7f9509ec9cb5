#include "acquire/item_ids.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/settings.h"
#include "util/containers.h"
#include "util/pcre2_handles.h"

namespace {

// The id is the fourth group: the digits after "id=" or "item_num_id=".
constexpr int ID_GROUP = 4;
// The whole match plus four groups; the copy of group 4 reads ovector entries 8 and 9.
constexpr uint32_t MATCH_PAIRS = 5;

using code_ptr = pcre2_code_ptr;
using match_data_ptr = pcre2_match_data_ptr;

// MARKET_LABELS is inserted as regex source, so a capturing group inside it would shift ID_GROUP.
// The greedy [\S]+ makes the last id of an unbroken run win: "/item.htm?id=12&id=34" yields 34.
std::string item_address_pattern() {
    return "(" + settings().MARKET_LABELS + ")\\.(com|hk)/[\\S]+[?|&](id|item_num_id)=(\\d+)";
}

code_ptr compile_item_pattern() {
    std::string pattern = item_address_pattern();
    int error = 0;
    PCRE2_SIZE offset = 0;
    return code_ptr(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                                  PCRE2_CASELESS, &error, &offset, nullptr));
}

// Offsets 20 and 23 give a length of 3 and a 4-byte block, terminator included. The caller must
// free the result.
char* copy_group(const char* text, const PCRE2_SIZE* ovector, int group) {
    size_t start = ovector[2 * group];
    size_t length = ovector[2 * group + 1] - start;
    char* id = static_cast<char*>(malloc(length + 1));
    if (!id) return nullptr;
    memcpy(id, text + start, length);
    id[length] = '\0';
    return id;
}

}  // namespace

ptr_array* recognise_item_ids(const char* text) {
    code_ptr code = compile_item_pattern();
    if (!code) return nullptr;
    match_data_ptr match(pcre2_match_data_create(MATCH_PAIRS, nullptr));
    if (!match) return nullptr;

    ptr_array* ids = ptr_array_new(ITEM_ID_LIST_CAPACITY, ITEM_ID_LIST_GROW_BY);
    size_t length = strlen(text);
    PCRE2_SIZE start = 0;
    for (;;) {
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text), length, start, 0,
                             match.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            ptr_array_free(ids, 1);
            return nullptr;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
        char* id = copy_group(text, ovector, ID_GROUP);
        // A duplicate is not stored, so its copy is freed here; after a failed allocation
        // free(nullptr) does nothing.
        if (!id || ptr_array_contains(ids, id, same_text)) {
            free(id);
        } else {
            ptr_array_push(ids, id);
        }
        // Resumes behind the match, which is never empty because it needs at least one digit, so
        // the loop always advances.
        start = ovector[1];
    }
    return ids;
}

bool item_id_has_page(const char* id) {
    if (!id || !*id) return false;
    for (const char* c = id; *c; c++)
        if (*c < '0' || *c > '9') return false;
    return true;
}

std::string item_page_address(const char* id) {
    return item_page_address_on(settings().MARKET_ITEM_HOST, id);
}

std::string item_page_address_on(const std::string& host, const char* id) {
    return "http://" + host + "/item.htm?id=" + id;
}

std::string item_page_address_list(const std::vector<std::string>& ids) {
    std::string list;
    for (size_t i = 0; i < ids.size(); i++) {
        if (i > 0) list += "\r\n";
        list += item_page_address(ids[i].c_str());
    }
    return list;
}

std::vector<std::string> id_list(const ptr_array* ids) {
    std::vector<std::string> list;
    for (int i = 0; ids && i < ids->count; i++)
        list.emplace_back(static_cast<const char*>(ptr_array_get(ids, i)));
    return list;
}
