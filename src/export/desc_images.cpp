#define PCRE2_CODE_UNIT_WIDTH 8
#include "export/desc_images.h"

#include <pcre2.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/frontend.h"
#include "common/settings.h"
#include "export/export_text.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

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

void add_unique(ptr_array* list, const std::string& address) {
    if (ptr_array_contains(list, address.c_str(), same_text)) return;
    ptr_array_push(list, strdup(address.c_str()));
}

// Collects group 1 of every match of `pattern`; 0 after logging a library failure.
int collect(const char* pattern, const char* text, bool skip_rules, ptr_array* list,
            frontend* front) {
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
        if (!skip_rules || !skipped(address)) add_unique(list, address);
        offset = ov[1] > offset ? ov[1] : offset + 1;
    }
    return 1;
}

int extraction_failed(frontend* front, const char* box_text) {
    front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(), box_icon::error,
                       box_buttons::ok, gbk_from_utf8(box_text).c_str());
    front->end_process(0);
    return -1;
}

// Replaces every occurrence in `text`; keeps the text when there is none.
void replace_in(std::string& text, const char* pattern, const char* replacement) {
    char* replaced = replace_all(text.c_str(), pattern, replacement);
    if (!replaced) return;
    text = replaced;
    free(replaced);
}

const char* stored_path(const hash_map* paths, const char* address) {
    const char* path = static_cast<const char*>(hash_map_get(paths, address));
    return path ? path : "";
}

}  // namespace

int extract_desc_images(const char* description, ptr_array* list) {
    frontend* front = app_frontend();
    for (const char* pattern : desc_patterns) {
        if (!collect(pattern, description, true, list, front))
            return extraction_failed(front, "提取宝贝描述中的图片地址时发生错误");
    }
    return 1;
}

int extract_wireless_images(const char* wireless_desc, ptr_array* list) {
    frontend* front = app_frontend();
    if (!collect(wireless_pattern, wireless_desc, false, list, front))
        return extraction_failed(front, "提取无线详情中的图片地址时发生错误");
    return 1;
}

std::string rewrite_description(const char* description, const ptr_array* desc_images,
                                const hash_map* desc_image_paths) {
    std::string text = description;
    for (int i = 0; i < desc_images->count; i++) {
        const char* address = static_cast<const char*>(ptr_array_get(desc_images, i));
        const char* path = stored_path(desc_image_paths, address);
        replace_in(text, address, *path ? path : settings().PLACEHOLDER_IMAGE.c_str());
    }
    return text;
}

std::string rewrite_wireless_description(const char* wireless_desc,
                                         const ptr_array* wireless_images,
                                         const hash_map* desc_image_paths) {
    std::string text = wireless_desc;
    for (int i = 0; i < wireless_images->count; i++) {
        const char* address = static_cast<const char*>(ptr_array_get(wireless_images, i));
        const char* path = stored_path(desc_image_paths, address);
        if (*path) {
            replace_in(text, address, path);
        } else {
            const std::string element = std::string("<img>") + address + "</img>";
            replace_in(text, element.c_str(), "");
        }
    }
    return text;
}

std::string remove_links(const char* description) {
    std::string text = description;
    replace_in(text, "href=", "hhhh=");
    return text;
}
