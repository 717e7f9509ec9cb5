#include "acquire/page_visit.h"

#include <strings.h>

#include "acquire/page_forms.h"
#include "acquire/page_item.h"

namespace {

// The value of the query parameter `key` of `address` (before any "#"); false when it has none.
bool query_value(const std::string& address, const std::string& key, std::string* value) {
    const size_t question = address.find('?');
    if (question == std::string::npos) return false;
    const size_t end = std::min(address.find('#', question), address.size());
    size_t start = question + 1;
    while (start < end) {
        size_t amp = address.find('&', start);
        if (amp == std::string::npos || amp > end) amp = end;
        const std::string pair = address.substr(start, amp - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.compare(0, equals, key) == 0) {
            *value = pair.substr(equals + 1);
            return true;
        }
        start = amp + 1;
    }
    return false;
}

bool is_mobile_form(page_form form) {
    return form == page_form::mobile_page || form == page_form::mobile_answer ||
           form == page_form::pc_data_answer;
}

}  // namespace

visited_page classify_visited_page(const std::string& address, const std::string& id,
                                   const std::string& security_prefix) {
    if (strcasecmp(address.c_str(), "about:blank") == 0) return visited_page::blank;
    if (!security_prefix.empty() &&
        address.compare(0, security_prefix.size(), security_prefix) == 0)
        return visited_page::user;
    for (const char* key : {"id", "itemId"}) {
        std::string value;
        if (query_value(address, key, &value) && value == id) return visited_page::item;
    }
    return visited_page::user;
}

page_visit_state page_visit_state_of(const std::vector<std::string_view>& texts) {
    page_visit_state state;
    for (std::string_view text : texts) {
        page_part part;
        if (!read_page_part(text, &part)) continue;
        state.desc = state.desc || part.has_desc;
        if (!page_part_has_item(part) || state.item) continue;
        state.item = true;
        state.mobile = is_mobile_form(part.form);
        std::string url = page_part_desc_url(part);
        if (url.compare(0, 2, "//") == 0) url = "https:" + url;
        state.desc_url = url;
    }
    return state;
}

bool page_visit_complete(const page_visit_state& state, bool desc_failed) {
    if (!state.item) return false;
    if (state.desc) return true;
    if (state.mobile) return false;
    return state.desc_url.empty() || desc_failed;
}
