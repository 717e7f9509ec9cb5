// Storing the images of one export: main and SKU images as normalised "<digest>.tbi" files in the
// package folder, description images as "<digest>.<ext>" in its desc folder. Each address is
// fetched at most once per export; the two tables remember the outcome.
#pragma once

#include <string>

struct frontend;
struct hash_map;

// GBK bytes of the picture list of one item (an area of 16,384 bytes with its terminator).
inline constexpr size_t PICTURE_LIST_LIMIT = 16383;
// Bytes of a file path the descriptions name (an area of 260 bytes with its terminator).
inline constexpr size_t PACKAGE_PATH_LIMIT = 259;
// Room a stored image's name takes in a path: "/", 32 digest digits, "." and up to 4 letters.
inline constexpr size_t IMAGE_NAME_ROOM = 38;

// What one export shares between its items.
struct export_run {
    frontend* front;
    std::string package_path;     // the package file, UTF-8
    std::string package_dir;      // the package folder, UTF-8
    std::string desc_dir;         // its desc folder, UTF-8
    std::string seller_desc_dir;  // the desc folder as the seller tool sees it, GBK
    hash_map* image_names;        // main/SKU address → digest; "" when the download failed
    // description address → the stored file as the seller tool sees it (GBK); "" when failed
    hash_map* desc_image_paths;
    int item = 0, items = 0;  // the item in hand (from 1) and the number of list rows
};

// Creates both tables with room for 32 entries per item; freed with export_tables_free.
void export_tables_new(export_run& run);
void export_tables_free(export_run& run);

// Stores one main or SKU image (fetch, normalise, remember its digest), or one description
// image (fetch, remember its path in the seller tool's form). Returns 1 when stored or already
// handled, 0 when the download failed (logged), -1 on a fatal fetch result: the box is shown and
// the export is set to stop and write the finished items.
[[nodiscard]] int store_main_image(export_run& run, const char* address);
[[nodiscard]] int store_desc_image(export_run& run, const char* address);

// The extension a description image is stored with: the address's own when it is jpg, jpeg,
// png, gif or bmp; else the first of those it contains; else "jpg".
std::string desc_image_extension(const char* address);
// The lower-case MD5 hex digest of `text`.
std::string md5_lower(const std::string& text);
