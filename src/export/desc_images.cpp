/*
 * Collects the image addresses of a description and later puts the stored files in their place.
 * The extract functions pass each find of the scanners to collect, which appends new ones to the
 * caller's list. The rewrite functions look for that same list's addresses in the text and get
 * each one's path from the map by address, building a new text from the stretches between the
 * hits. Extraction and rewriting both ask the export control whether to go on; remove_links needs
 * neither list nor control.
 */
#include "export/desc_images.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/settings.h"
#include "export/address_scan.h"
#include "export/export_control.h"
#include "export/image_pattern_scan.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {
// The element a failed wireless image is removed with.
constexpr std::string_view IMG_OPEN = "<img>";
constexpr std::string_view IMG_CLOSE = "</img>";
// The link attribute, in any letter case, that link removal disables.
constexpr std::string_view LINK_ATTRIBUTE = "href";

// A suffix counts wherever it stands in the address, not just at its end. An empty one is passed
// over because it would be found in every address and drop them all.
bool skipped(const std::string& address) {
    const app_settings& s = settings();
    for (const std::string& suffix : s.DESC_SKIP_SUFFIXES)
        if (!suffix.empty() && address.find(suffix) != std::string::npos) return true;
    return address == s.PLACEHOLDER_IMAGE;
}

// The addresses a list holds, for the duplicate test in constant time; views of the list's own
// heap texts.
using address_set = std::unordered_set<std::string_view>;

// Starts from what the list already holds, so a second extraction into the same list adds no
// address twice. Nothing is copied: the list's texts must stay allocated as long as the set is
// used.
address_set addresses_of(const ptr_array* list) {
    address_set set;
    for (int i = 0; i < list->count; i++)
        set.emplace(static_cast<const char*>(ptr_array_get(list, i)));
    return set;
}

void add_unique(ptr_array* list, address_set& seen, const std::string& address) {
    if (seen.count(address)) return;
    char* copy = strdup(address.c_str());
    ptr_array_push(list, copy);
    // The view has to be of the copy the list keeps, since `address` is gone once collect returns.
    seen.emplace(copy);
}

// What the scans' findings go into.
struct collection {
    ptr_array* list;
    address_set seen;
    bool skip_rules;
};

void collect(void* context, std::string_view found) {
    auto* c = static_cast<collection*>(context);
    // The find is a view into the scanned text with no terminating zero after it, which strdup
    // needs.
    const std::string address(found);
    if (!c->skip_rules || !skipped(address)) add_unique(c->list, c->seen, address);
}

const char* stored_path(const hash_map* paths, const char* address) {
    const char* path = static_cast<const char*>(hash_map_get(paths, address));
    // An address missing from the map counts as a failed download, just like an empty path.
    return path ? path : "";
}

const char* address_at(const ptr_array* list, int index) {
    return static_cast<const char*>(ptr_array_get(list, index));
}

// The scan's look at the export's stop and pause requests; none without an export.
std::function<int()> stop_check(export_control* control) {
    if (!control) return nullptr;
    return [control] { return control->go_on(); };
}

}  // namespace

int extract_desc_images(const char* description, ptr_array* list, export_control* control) {
    scan_control scan;
    scan.go_on = stop_check(control);
    collection found{list, addresses_of(list), true};
    return scan_desc_addresses(description, &scan, collect, &found);
}

int extract_wireless_images(const char* wireless_desc, ptr_array* list, export_control* control) {
    scan_control scan;
    scan.go_on = stop_check(control);
    collection found{list, addresses_of(list), false};
    return scan_wireless_addresses(wireless_desc, &scan, collect, &found);
}

std::string rewrite_description(const char* description, const ptr_array* desc_images,
                                const hash_map* desc_image_paths, export_control* control) {
    const std::string text = description;
    bool stopped = false;
    const std::vector<address_hit> hits =
        find_addresses(text, desc_images, stop_check(control), &stopped);
    if (stopped) return text;
    const std::string& placeholder = settings().PLACEHOLDER_IMAGE;
    std::string out;
    out.reserve(text.size());
    size_t cursor = 0;
    for (const address_hit& hit : hits) {
        const char* path = stored_path(desc_image_paths, address_at(desc_images, hit.index));
        // Hits come left to right without overlap, so this length cannot go below zero. In
        // src="//a/b.jpg" the hit has start 5 and length 9: five bytes are copied, the path
        // follows and the cursor moves to 14, the closing quote.
        out.append(text, cursor, hit.start - cursor);
        out += *path ? path : placeholder.c_str();
        cursor = hit.start + hit.length;
    }
    out.append(text, cursor, std::string::npos);
    return out;
}

std::string rewrite_wireless_description(const char* wireless_desc,
                                         const ptr_array* wireless_images,
                                         const hash_map* desc_image_paths,
                                         export_control* control) {
    const std::string text = wireless_desc;
    bool stopped = false;
    const std::vector<address_hit> hits =
        find_addresses(text, wireless_images, stop_check(control), &stopped);
    if (stopped) return text;
    std::string out;
    out.reserve(text.size());
    size_t cursor = 0;
    for (const address_hit& hit : hits) {
        const char* path = stored_path(desc_image_paths, address_at(wireless_images, hit.index));
        const size_t end = hit.start + hit.length;
        // When neither branch is taken the cursor stays put, and the address is copied unchanged
        // with the next stretch. The distance test in the second branch keeps the opening tag from
        // reaching into text already handled, and the length computed there from wrapping below
        // zero.
        if (*path) {
            out.append(text, cursor, hit.start - cursor);
            out += path;
            cursor = end;
        } else if (hit.start >= cursor + IMG_OPEN.size() &&
                   text.compare(hit.start - IMG_OPEN.size(), IMG_OPEN.size(), IMG_OPEN) == 0 &&
                   text.compare(end, IMG_CLOSE.size(), IMG_CLOSE) == 0) {
            // A failed image goes with its element, when the element is exactly
            // "<img>ADDRESS</img>".
            out.append(text, cursor, hit.start - IMG_OPEN.size() - cursor);
            // For an element at offset 0 with a nine-byte address, the hit runs from 5 to 14;
            // nothing is copied and the cursor lands on 20, just past the closing tag.
            cursor = end + IMG_CLOSE.size();
        }
    }
    out.append(text, cursor, std::string::npos);
    return out;
}

std::string remove_links(const char* description) {
    std::string text = description;
    for (size_t i = 0; i < text.size(); i++) {
        if (gbk_char_length(text.data(), i, text.size()) == 2) {
            i++;  // a double-byte character: its second byte is no letter of an attribute
            continue;
        }
        // Near the end of the text the compare stops at the terminating zero, so it needs no
        // length check.
        if (strncasecmp(text.c_str() + i, LINK_ATTRIBUTE.data(), LINK_ATTRIBUTE.size()) != 0)
            continue;
        size_t after = i + LINK_ATTRIBUTE.size();
        while (after < text.size() && is_space(text[after])) after++;
        // Without the equals sign the word is ordinary text and stays.
        if (after < text.size() && text[after] == '=')
            text.replace(i, LINK_ATTRIBUTE.size(), "hhhh");
    }
    return text;
}
