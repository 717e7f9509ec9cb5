// Image addresses in an item's description (HTML) and wireless description (img elements that
// enclose the address), and the rewriting of both texts to the stored files.
#pragma once

#include <string>
#include <vector>

class export_control;
struct hash_map;

// Appends the description's image addresses to `list`, in pattern order and text
// order, skipping duplicates, addresses containing a DESC_SKIP_SUFFIXES text and the
// PLACEHOLDER_IMAGE. The work is linear in the text's length; a pause of the export `control`
// (null: none) holds it and its stop ends it early with the addresses found so far. Returns 1, or
// 0 when stopped.
[[nodiscard]] int extract_desc_images(const std::string& description,
                                      std::vector<std::string>* list,
                                      export_control* control = nullptr);
// The same for the img elements of a wireless description, without the skip rules.
[[nodiscard]] int extract_wireless_images(const std::string& wireless_desc,
                                          std::vector<std::string>* list,
                                          export_control* control = nullptr);

// The two rewrites find every address of the list in one pass over the text: an occurrence
// counts where it stands alone (it ends where the patterns end an address: a quote, a space,
// '|', '>', ')', '<' or the end of the text), and where several begin at one place the longest
// wins, so each reference becomes the file of its own address. A stop of the export `control`
// (null: none) during a long rewrite returns the text unchanged; a pause holds it until resumed.

// Replaces each address of `desc_images` by its stored path in `desc_image_paths`, or by the
// PLACEHOLDER_IMAGE when its download failed (empty path).
std::string rewrite_description(const char* description,
                                const std::vector<std::string>& desc_images,
                                const hash_map* desc_image_paths,
                                export_control* control = nullptr);
// Replaces each address of `wireless_images` by its stored path; removes the element
// "<img>ADDRESS</img>" of an image whose download failed (other forms of it stay).
std::string rewrite_wireless_description(const char* wireless_desc,
                                         const std::vector<std::string>& wireless_images,
                                         const hash_map* desc_image_paths,
                                         export_control* control = nullptr);
// Disables the links of a description: the attribute name "href" in any letter case, followed
// by optional blanks and "=", becomes "hhhh" (same length).
std::string remove_links(const char* description);
