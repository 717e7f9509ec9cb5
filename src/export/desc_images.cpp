#define PCRE2_CODE_UNIT_WIDTH 8
#include "export/desc_images.h"

#include <pcre2.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/frontend.h"
#include "common/settings.h"
#include "export/address_scan.h"
#include "export/export_control.h"
#include "util/gbk_printf.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {
// The element a failed wireless image is removed with.
constexpr std::string_view IMG_OPEN = "<img>";
constexpr std::string_view IMG_CLOSE = "</img>";
// The link attribute, in any letter case, that link removal disables.
constexpr std::string_view LINK_ATTRIBUTE = "href";
// Matches collected between two looks at the export's stop and pause requests.
constexpr size_t EXTRACT_CHECK_MATCHES = 4096;

// Group 1 of each pattern is the address; the patterns run in this order.
const char* const desc_patterns[] = {
    R"(<img [^>]*src[ ]*=[ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(<img [^>]*src[ ]*=[ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(<img [^>]*[ ]*src[ ]*=[ ]*((http[s]?:)?//[^ |>]*))",
    R"(background[ ]*=[ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(background[ ]*=[ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(background[ ]*=[ ]*((http[s]?:)?//[^ |>]*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*["]+[ ]*((http[s]?:)?//[^"]*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*[']+[ ]*((http[s]?:)?//[^']*))",
    R"(background[ ]*:[ ]*url[ ]*\([ ]*((http[s]?:)?//[^\)]*))",
};
const char* const wireless_pattern = R"(<img[^>]*>((http[s]?:)?//[^<]*)</img>)";

struct code_deleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct match_data_deleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

bool skipped(const std::string& address) {
    const app_settings& s = settings();
    for (const std::string& suffix : s.DESC_SKIP_SUFFIXES)
        if (!suffix.empty() && address.find(suffix) != std::string::npos) return true;
    return address == s.PLACEHOLDER_IMAGE;
}

// The addresses a list holds, for the duplicate test in constant time; views of the list's own
// heap texts.
using address_set = std::unordered_set<std::string_view>;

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
    seen.emplace(copy);
}

// Collects group 1 of every match of `pattern`; 0 after logging a library failure. A stop of the
// export ends the collection early (the item is then not finished anyway).
int collect(const char* pattern, const char* text, bool skip_rules, ptr_array* list,
            address_set& seen, frontend* front, export_control* control) {
    int code_error = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, code_deleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_CASELESS,
                      &code_error, &error_offset, nullptr));
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code_error, message, sizeof message);
        front->status_log(gbk_printf("PCRE compilation failed at offset %d: %s",
                                     static_cast<int>(error_offset),
                                     reinterpret_cast<char*>(message))
                              .c_str());
        return 0;
    }
    std::unique_ptr<pcre2_match_data, match_data_deleter> match(
        pcre2_match_data_create(3, nullptr));
    const size_t length = strlen(text);
    PCRE2_SIZE offset = 0;
    size_t matches = 0;
    while (offset <= length) {
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text), length, offset, 0,
                             match.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return 1;
        if (rc < 0) {
            front->status_log(gbk_printf("Matching error: %d", rc).c_str());
            return 0;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
        std::string address(text + ov[2], ov[3] - ov[2]);
        if (!skip_rules || !skipped(address)) add_unique(list, seen, address);
        offset = ov[1] > offset ? ov[1] : offset + 1;
        if (++matches % EXTRACT_CHECK_MATCHES == 0 && control && !control->go_on()) return 1;
    }
    return 1;
}

int extraction_failed(frontend* front, const char* box_text) {
    front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(), box_icon::error,
                       box_buttons::ok, gbk_from_utf8(box_text).c_str());
    front->end_process(0);
    return -1;
}

const char* stored_path(const hash_map* paths, const char* address) {
    const char* path = static_cast<const char*>(hash_map_get(paths, address));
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

int extract_desc_images(const char* description, ptr_array* list, frontend* front,
                        export_control* control) {
    if (!front) front = app_frontend();
    address_set seen = addresses_of(list);
    for (const char* pattern : desc_patterns) {
        if (!collect(pattern, description, true, list, seen, front, control))
            return extraction_failed(front, "提取宝贝描述中的图片地址时发生错误");
    }
    return 1;
}

int extract_wireless_images(const char* wireless_desc, ptr_array* list, frontend* front,
                            export_control* control) {
    if (!front) front = app_frontend();
    address_set seen = addresses_of(list);
    if (!collect(wireless_pattern, wireless_desc, false, list, seen, front, control))
        return extraction_failed(front, "提取无线详情中的图片地址时发生错误");
    return 1;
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
        if (strncasecmp(text.c_str() + i, LINK_ATTRIBUTE.data(), LINK_ATTRIBUTE.size()) != 0)
            continue;
        size_t after = i + LINK_ATTRIBUTE.size();
        while (after < text.size() && is_space(text[after])) after++;
        if (after < text.size() && text[after] == '=')
            text.replace(i, LINK_ATTRIBUTE.size(), "hhhh");
    }
    return text;
}
