// The category harvest's outside texts: the rules reply (22 fields split at "~") and the pages
// it reads with those rules. Parts: rules, category address, then up to three pages, served in
// turn to the browser-free harvest by a fetch that never touches the network.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harvest/harvest_direct.h"
#include "harvest/harvest_patterns.h"
#include "harvest/harvest_rules.h"
#include "harvest/harvest_state.h"
#include "harvest/harvested_ids.h"
#include "net/http.h"
#include "support.h"
#include "util/containers.h"

namespace {

constexpr int FUZZ_PAGES = 3;
// Fetches served per run; the later ones fail, as a server gone away.
constexpr int FUZZ_FETCHES = 8;
constexpr const char* DEFAULT_CATEGORY = "http://shop.example.com/category-1.htm?spm=a";

// Both globals outlive one input, because the fuzzer calls the entry point again and again in one
// process; each run has to set them anew before the harvest starts.
std::vector<std::string> pages;
int fetches = 0;

http_result* serve(const char*, const char*) {
    auto* result = static_cast<http_result*>(calloc(1, sizeof(http_result)));
    if (fetches >= FUZZ_FETCHES || pages.empty()) {
        result->error_kind = HTTP_REQUEST_ERROR;
        result->error_message = strdup("gone");
        return result;
    }
    const std::string& page = pages[static_cast<size_t>(fetches++) % pages.size()];
    result->success = 1;
    result->head_text = strdup("HTTP/1.1 200 OK");
    result->body = static_cast<char*>(malloc(page.size() + 1));
    memcpy(result->body, page.data(), page.size());
    result->body[page.size()] = '\0';
    result->body_length = static_cast<int>(page.size());
    return result;
}

void no_pause(int) {}

struct quiet_view : harvest_view {
    size_t lines = 0;
    void clear_result() override {}
    void append_result_line(const char*) override { ++lines; }
    void set_count_label(const char*) override {}
    void enable_add_button(bool) override {}
    bool login_option_shown() override { return false; }
    void show_result(const category_harvest&) override {}
};

bool has_control_byte(const std::string& text) {
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass for control bytes.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The rules against a minimal splitter of the same text: field n is the n-th piece between
// "~", a cookie field with a control byte absent, pieces beyond the 22nd ignored.
void check_rules(const std::string& text, const harvest_rules& rules) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Empty pieces count: "a~~b" gives "a", "", "b", and an empty text gives one empty piece, so
    // field 1 is then expected present but empty.
    for (;;) {
        size_t tilde = text.find('~', start);
        pieces.push_back(text.substr(start, tilde == std::string::npos ? tilde : tilde - start));
        if (tilde == std::string::npos) break;
        start = tilde + 1;
    }
    for (int field = 1; field <= HARVEST_RULE_COUNT; ++field) {
        // Fields are numbered from 1, pieces from 0.
        const size_t index = static_cast<size_t>(field - 1);
        const bool cookie = field == RULE_COOKIE || field == RULE_COOKIE + 1;
        const bool expected = index < pieces.size() && !(cookie && has_control_byte(pieces[index]));
        FUZZ_CHECK(rules.present[field] == expected);
        if (expected) FUZZ_CHECK(rules.text[field] == pieces[index]);
    }
    // An absent field means on; a present one must be exactly "1", so an empty piece means off.
    FUZZ_CHECK(rules.follow_async ==
               (!rules.present[RULE_FOLLOW_ASYNC] || rules.text[RULE_FOLLOW_ASYNC] == "1"));
}

void check_readers(const site_rules& site, const std::string& page) {
    // A count is group 2 of the last match read as a signed decimal, clamped: any int, and -1
    // also when nothing matches. The same page gives the same count.
    const int count = extract_page_count(site.page_count_pattern, page);
    if (!pattern_found(site.page_count_pattern, page)) FUZZ_CHECK(count == -1);
    FUZZ_CHECK(count == extract_page_count(site.page_count_pattern, page));
    long end = find_list_end(site.list_end_pattern, page);
    FUZZ_CHECK(end >= -1 && end <= static_cast<long>(page.size()));
    harvested_ids ids;
    int added = extract_item_ids(site.item_id_pattern, page, &ids);
    FUZZ_CHECK(added == -1 || added == harvested_ids_count(ids));
    for (int i = 0; i < harvested_ids_count(ids); ++i) {
        FUZZ_CHECK(fuzz_is_item_id(harvested_id_at(ids, i)));
        FUZZ_CHECK(page.find(harvested_id_at(ids, i)) != std::string::npos);
    }
    std::string path;
    if (extract_async_path(site.async_pattern, page, &path)) {
        FUZZ_CHECK(path.size() <= page.size());
        FUZZ_CHECK(page.find(path) != std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_user();
    std::vector<std::string> parts = fuzz_parts(data, size, 2 + FUZZ_PAGES);
    const std::string rules_text = fuzz_text(parts[0]);
    harvest_rules rules;
    parse_harvest_rules(rules_text.c_str(), &rules);
    check_rules(rules_text, rules);

    pages.assign(parts.begin() + 2, parts.end());
    while (!pages.empty() && pages.back().empty()) pages.pop_back();
    for (bool mall : {false, true})
        if (!pages.empty()) check_readers(site_rules_of(rules, mall), pages[0]);

    std::string address = fuzz_text(parts[1]);
    if (address.empty()) address = DEFAULT_CATEGORY;
    category_harvest harvest;
    harvest.is_mall = !address.empty() && (address[0] & 1);
    quiet_view view;
    fetches = 0;
    harvest_direct(address, rules, &harvest, &view, harvest_hooks{serve, no_pause});
    for (int i = 0; i < harvested_ids_count(harvest.ids); ++i)
        FUZZ_CHECK(fuzz_is_item_id(harvested_id_at(harvest.ids, i)));
    FUZZ_CHECK(fetches <= FUZZ_FETCHES);
    return 0;
}
