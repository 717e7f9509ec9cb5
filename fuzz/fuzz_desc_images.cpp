// A description and a wireless description from an item record: the picture addresses found in
// them and the two rewrites to the stored files, and the removal of links.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "export/desc_images.h"
#include "support.h"
#include "util/containers.h"

namespace {

struct text_list {
    std::vector<std::string> list;
    int count() const { return static_cast<int>(list.size()); }
    const char* at(int i) const { return list[static_cast<size_t>(i)].c_str(); }
};

struct path_map {
    hash_map* map = hash_map_new_default(string_hash, same_text);
    ~path_map() { hash_map_free(map, 1); }
    void put(const char* address, const std::string& path) {
        free(hash_map_put(map, strdup(address), strdup(path.c_str())));
    }
};

// Every address found is text of the description, found once.
void check_found(const text_list& found, const std::string& text) {
    for (int i = 0; i < found.count(); ++i) {
        FUZZ_CHECK(*found.at(i) != '\0');
        FUZZ_CHECK(text.find(found.at(i)) != std::string::npos);
        for (int j = 0; j < i; ++j) FUZZ_CHECK(strcmp(found.at(i), found.at(j)) != 0);
    }
    FUZZ_CHECK(static_cast<size_t>(found.count()) <= text.size());
}

void check_description(const std::string& text) {
    text_list found;
    FUZZ_CHECK(extract_desc_images(text, &found.list) == 1);
    check_found(found, text);
    // Each address as its own path: the text comes back as it was.
    path_map same;
    for (int i = 0; i < found.count(); ++i) same.put(found.at(i), found.at(i));
    FUZZ_CHECK(rewrite_description(text.c_str(), found.list, same.map) == text);
    // Short paths, every other download failed: bounded by the placeholders put in.
    path_map paths;
    for (int i = 0; i < found.count(); ++i)
        paths.put(found.at(i), i % 2 ? std::string() : "P" + std::to_string(i));
    std::string rewritten = rewrite_description(text.c_str(), found.list, paths.map);
    FUZZ_CHECK(rewritten.size() <= text.size() * 64 + 64);

    std::string unlinked = remove_links(text.c_str());
    FUZZ_CHECK(unlinked.size() == text.size());
}

void check_wireless(const std::string& text) {
    text_list found;
    FUZZ_CHECK(extract_wireless_images(text, &found.list) == 1);
    check_found(found, text);
    path_map same;
    for (int i = 0; i < found.count(); ++i) same.put(found.at(i), found.at(i));
    FUZZ_CHECK(rewrite_wireless_description(text.c_str(), found.list, same.map) == text);
    // Every download failed: elements only go, nothing is added.
    path_map failed;
    for (int i = 0; i < found.count(); ++i) failed.put(found.at(i), std::string());
    FUZZ_CHECK(rewrite_wireless_description(text.c_str(), found.list, failed.map).size() <=
               text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_user();
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    check_description(fuzz_text(parts[0]));
    check_wireless(fuzz_text(parts[1]));
    FUZZ_CHECK(fuzz_user().boxes == 0);
    return 0;
}
