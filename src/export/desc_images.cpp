/*
 * Collects image addresses from the two description texts and later puts stored paths in their
 * place. Extraction hands a collection to a pattern scan, which calls back for its findings; the
 * list it fills is then the one the rewrites search for, each hit's index leading through the
 * address to its path. Both rewrites copy the text between hits while a cursor marks how far the
 * input has been consumed. Link removal is separate and edits a copy in place.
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

// The skip texts match anywhere in the address, not just at its end. An empty one is passed over,
// since find would report it in every address.
bool skipped(const std::string& address) {
    const app_settings& s = settings();
    for (const std::string& suffix : s.DESC_SKIP_SUFFIXES)
        if (!suffix.empty() && address.find(suffix) != std::string::npos) return true;
    return address == s.PLACEHOLDER_IMAGE;
}

// What the scans' findings go into. The set holds copies: the list's strings move as it grows.
struct collection {
    std::vector<std::string>* list;
    std::unordered_set<std::string> seen;
    // True for the description, false for the wireless description, whose addresses are all kept
    // apart from duplicates.
    bool skip_rules;
};

void add_unique(collection& c, const std::string& address) {
    if (!c.seen.insert(address).second) return;
    c.list->push_back(address);
}

// The scan's callback: context must be the collection that was passed along with it.
void collect(void* context, std::string_view found) {
    auto* c = static_cast<collection*>(context);
    const std::string address(found);
    if (!c->skip_rules || !skipped(address)) add_unique(*c, address);
}

// A missing entry and a stored empty path look the same to the rewrites: both mean there is no
// file.
const char* stored_path(const hash_map* paths, const char* address) {
    const char* path = static_cast<const char*>(hash_map_get(paths, address));
    return path ? path : "";
}

const char* address_at(const std::vector<std::string>& list, int index) {
    return list[static_cast<size_t>(index)].c_str();
}

// The scan's look at the export's stop and pause requests; none without an export.
std::function<int()> stop_check(export_control* control) {
    // An empty function tells the scan that there is nobody to ask.
    if (!control) return nullptr;
    return [control] { return control->go_on(); };
}

}  // namespace

int extract_desc_images(const std::string& description, std::vector<std::string>* list,
                        export_control* control) {
    scan_control scan;
    scan.go_on = stop_check(control);
    // The set starts with what the list already holds, so a list filled by an earlier call can be
    // passed again: with A in it, finding A and B appends only B.
    collection found{list, {list->begin(), list->end()}, true};
    return scan_desc_addresses(description.c_str(), &scan, collect, &found);
}

int extract_wireless_images(const std::string& wireless_desc, std::vector<std::string>* list,
                            export_control* control) {
    scan_control scan;
    scan.go_on = stop_check(control);
    collection found{list, {list->begin(), list->end()}, false};
    return scan_wireless_addresses(wireless_desc.c_str(), &scan, collect, &found);
}

std::string rewrite_description(const char* description,
                                const std::vector<std::string>& desc_images,
                                const hash_map* desc_image_paths, export_control* control) {
    const std::string text = description;
    bool stopped = false;
    const std::vector<address_hit> hits =
        find_addresses(text, desc_images, stop_check(control), &stopped);
    // Nothing has been replaced yet at this point, so a stop yields the whole original and never a
    // half-rewritten text.
    if (stopped) return text;
    const std::string& placeholder = settings().PLACEHOLDER_IMAGE;
    std::string out;
    out.reserve(text.size());
    size_t cursor = 0;
    for (const address_hit& hit : hits) {
        const char* path = stored_path(desc_image_paths, address_at(desc_images, hit.index));
        // Hits come in text order without overlap, so the difference cannot go below zero. With
        // the cursor at 0, a hit at 10 of length 20 copies bytes 0 to 9, adds the path and moves
        // the cursor to 30.
        out.append(text, cursor, hit.start - cursor);
        out += *path ? path : placeholder.c_str();
        cursor = hit.start + hit.length;
    }
    out.append(text, cursor, std::string::npos);
    return out;
}

std::string rewrite_wireless_description(const char* wireless_desc,
                                         const std::vector<std::string>& wireless_images,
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
    // A failed image in any other form leaves the cursor where it is, so its address goes out
    // unchanged with the next stretch copied. The comparison with the cursor ensures that the
    // opening tag has not been consumed already and keeps the subtractions from wrapping.
    for (const address_hit& hit : hits) {
        const char* path = stored_path(desc_image_paths, address_at(wireless_images, hit.index));
        const size_t end = hit.start + hit.length;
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
            // For "<img>" at 20 and a 30-byte address, the hit starts at 25 and ends at 55: the
            // copy stops before 20 and the cursor moves to 61, past the closing tag.
            cursor = end + IMG_CLOSE.size();
        }
    }
    // Copies what follows the last hit, or the whole text when there was none.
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
        // Near the end of the text the comparison stops at the terminator of c_str, so it needs no
        // length check.
        if (strncasecmp(text.c_str() + i, LINK_ATTRIBUTE.data(), LINK_ATTRIBUTE.size()) != 0)
            continue;
        size_t after = i + LINK_ATTRIBUTE.size();
        while (after < text.size() && is_space(text[after])) after++;
        // Without the "=" the word is ordinary text and stays. The replacement has the same
        // length, so i and the text's size remain valid: "HREF =" becomes "hhhh =".
        if (after < text.size() && text[after] == '=')
            text.replace(i, LINK_ATTRIBUTE.size(), "hhhh");
    }
    return text;
}
