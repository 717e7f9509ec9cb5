// The 22 page-recognition rules of the category harvest, as the vendor's service delivers them:
// one text of fields separated by "~", received once and kept for the process. Texts are GBK.
#pragma once

#include <string>

// Fields of a rules reply; later fields are ignored.
inline constexpr int HARVEST_RULE_COUNT = 22;

// Field numbers (1-based, as the reply counts them). A pair's first field belongs to the
// marketplace, the field after it to the mall.
enum harvest_rule_field {
    RULE_COOKIE = 1,              // 1, 2: Cookie header of every directly fetched category page
    RULE_PAGE_COUNT_PATTERN = 3,  // 3, 4: group 2 of its last match is the number of pages
    RULE_LIST_START = 5,          // 5, 6: literal marker where the item list begins
    RULE_LIST_END_PATTERN = 7,    // 7, 8: its first match after the list start ends the list
    RULE_ITEM_ID_PATTERN = 9,     // 9, 10: group 2 of each match is one item id
    RULE_LOGIN_ADDRESS = 11,      // the page the login button opens in the browser window
    RULE_LIST_ELEMENT_ID = 12,    // 12, 13: element whose inner HTML holds the item list
    RULE_NO_ITEMS_MARKER = 14,    // 14, 15: literal; in the list element: the category is empty
    RULE_ASYNC_PATTERN = 16,      // 16, 17: group 1 of its first match: the list's own address
    RULE_ASYNC_ELEMENT_ID = 18,   // 18, 19: element holding that address; 18 shows the login option
    RULE_FOLLOW_ASYNC = 20,       // flag
    RULE_LOGIN_TICKED = 21,       // flag
    RULE_CATEGORY_PATTERN = 22,   // a category address must contain a match
};

struct harvest_rules {
    bool present[HARVEST_RULE_COUNT + 1] = {};  // by field number; [0] unused
    std::string text[HARVEST_RULE_COUNT + 1];   // the field's text when present
    bool follow_async = true;   // field 20 exactly "1"; on while the field is absent
    bool login_ticked = false;  // field 21 exactly "1": the login check box starts ticked
};

// The rules of one site kind. Each pointer points into the rules it was taken from, or is null
// when the rule is absent (an absent pattern never matches, an absent marker is never found).
struct site_rules {
    const char* cookie;
    const char* page_count_pattern;
    const char* list_start;
    const char* list_end_pattern;
    const char* item_id_pattern;
    const char* list_element_id;
    const char* no_items_marker;
    const char* async_pattern;
    const char* async_element_id;
};

// Splits a converted reply (GBK, zero-terminated) at every "~", empty fields counted, into
// `out`; fields beyond the 22nd are ignored and missing ones stay absent. A cookie field holding
// a control byte is left absent: it would end the request head early.
void parse_harvest_rules(const char* gbk_text, harvest_rules* out);

// Whether a rules reply as received (UTF-8, `length` bytes) can be read as rules at all: 1, or 0
// with the reason (GBK) in *reason when it is empty, holds a single field, holds a NUL byte or
// bytes that are not UTF-8 (a reply cut inside a character among them). A reply with some but
// not all of the 22 fields is readable: its missing rules are absent.
[[nodiscard]] int harvest_rules_readable(const char* reply, size_t length, std::string* reason);

// Field `field` (1..22), or null when it is absent.
const char* rule_text(const harvest_rules& rules, int field);
// The half of the paired rules for the marketplace (is_mall false) or the mall.
site_rules site_rules_of(const harvest_rules& rules, bool is_mall);
// Whether the login check box and button are shown: field 18 present and not "null".
bool login_option_available(const harvest_rules& rules);

// The rules kept for the process, or null until a reply has been received.
const harvest_rules* harvest_rules_current();
// Keeps `rules` for the process (the rules request, and tests).
void harvest_rules_keep(const harvest_rules& rules);
// Drops the kept rules, so that the next opening asks again (tests).
void harvest_rules_forget();
