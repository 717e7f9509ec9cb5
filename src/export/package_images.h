// Storing the images of one export: main and SKU images as normalised "<digest>.tbi" files in the
// package folder, description images as "<digest>.<ext>" in its desc folder. Each address is
// fetched at most once per export; the two tables remember the outcome. The download and the
// normalisation of an image may run ahead of the worker on other threads (image_prefetch); the
// worker takes their outcome, and acts on it, in list order.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/picture_failures.h"
#include "net/image_fetcher.h"
#include "package/export_rules.h"
#include "picture/normalise_image.h"

class export_control;
class package_folder_index;
struct frontend;
struct hash_map;
class image_prefetch;
struct read_ahead;

// GBK bytes of the picture list of one item (an area of 16,384 bytes with its terminator).
inline constexpr size_t PICTURE_LIST_LIMIT = 16383;
// Bytes of a file path the descriptions name (an area of 260 bytes with its terminator).
inline constexpr size_t PACKAGE_PATH_LIMIT = 259;
// Room a stored image's name takes in a path: "/", 32 digest digits, "." and up to 4 letters.
inline constexpr size_t IMAGE_NAME_ROOM = 38;

// A picture an item of a package names, copied from the package's folder instead of
// downloaded (see package_item_images.h).
struct package_picture {
    std::string file;    // the package's file (UTF-8)
    std::string folder;  // the package's folder, which the file must lie inside
    std::string digest;  // the name the picture column gives it (GBK); main and SKU pictures
    std::string name;    // the stored file's name (UTF-8)
    long mentions = 1;   // how often its description names it
};

// What one export shares between its items.
struct export_run {
    frontend* front;
    export_control* control;      // the export's state, the caller's
    std::string package_path;     // the package file, UTF-8
    std::string package_dir;      // the package folder, UTF-8
    std::string desc_dir;         // its desc folder, UTF-8
    std::string seller_desc_dir;  // the desc folder as the seller tool sees it, GBK
    hash_map* image_names;        // main/SKU address → digest; "" when the download failed
    // description address → the stored file as the seller tool sees it (GBK); "" when failed
    hash_map* desc_image_paths;
    int item = 0, items = 0;  // the item in hand (from 1) and the number of rows exported
    std::vector<int> rows;    // the list rows exported, ascending (every row unless chosen)
    export_rules rules;       // the rules in force for this export
    // Downloads ahead of the worker, and the rows read ahead for it; null when it downloads one
    // image at a time itself.
    image_prefetch* prefetch = nullptr;
    read_ahead* ahead = nullptr;
    picture_failures failures;  // connection failures in a row, items without a main picture
    // Addresses that stand for pictures of a package (its file's path; for a description, the
    // path as the description writes it).
    std::unordered_map<std::string, package_picture> package_pictures;
    // Stored names of package pictures ("desc/" before a description picture's) → their file,
    // so that two packages' pictures of one name do not overwrite each other.
    std::unordered_map<std::string, std::string> package_names;
    // The listing of each package folder, made once per export rather than once per item.
    std::unordered_map<std::string, std::shared_ptr<package_folder_index>> package_folders;
};

// Creates both tables with room for 32 entries per item; freed with export_tables_free.
void export_tables_new(export_run& run);
void export_tables_free(export_run& run);

// Main and SKU images are normalised .tbi files; description images are kept as downloaded.
enum class image_kind { main, description };

// One image as it is downloaded and, for the main kind, normalised: the work that may run ahead
// of the worker, on any thread, touching nothing but its own file.
struct image_work {
    image_kind kind = image_kind::main;
    const export_rules* rules = nullptr;  // the export's, which outlive the work
    std::string address;
    std::string digest;
    std::string name;  // the stored file's name: "<digest>.tbi" or "<digest>.<ext>"
    std::string file;  // its path (UTF-8)
    // The download beside it until the worker puts it in place ("" when the fetch failed), so
    // that a picture of an earlier package stays whole until its replacement is.
    std::string part;
    package_picture source;  // a package's picture (copied, not downloaded) when file is set
    int result = IMAGE_TRANSFER_FAILED;           // of the fetch
    char error[IMAGE_ERROR_SIZE] = {0};           // the fetcher's message when result is not 1
    image_failure failure = image_failure::none;  // of the last attempt when result is not 1
    std::vector<std::string> log;                 // lines the fetch logged (GBK), shown when taken
    bool oversize = false;                        // a main picture stored above the size limit
    long bytes = 0;                               // its size as downloaded, when it was
    int normalised = 0;                           // normalise_image's result
    image_size scaled;                            // the new size when normalised is 2
    // Why an oversize picture could not be brought under the limit; it is then left out.
    oversize_fault fault = oversize_fault::none;
};

// The work of `address` of `kind`, named and placed as the package stores it.
image_work image_work_for(const export_run& run, image_kind kind, const char* address);
// The download: one fetch of the address into `work.part`, its log lines captured in `work.log`.
void fetch_stage(image_work& work);
// Whether the downloaded file is still to be normalised (it is above the size limit).
bool needs_normalising(const image_work& work);
// Brings the download under the size limit; one that cannot be is deleted and left out.
void normalise_stage(image_work& work);

// Whether the address was handled earlier in this export (its outcome is in the table).
bool image_known(const export_run& run, image_kind kind, const char* address);

// Stores one main or SKU image (fetch, normalise, remember its digest), or one description
// image (fetch, remember its path in the seller tool's form): takes the work done ahead, or does
// it now, then logs what the fetch logged and acts on the outcome. Returns 1 when stored or
// already handled, 0 when the download failed or the picture could not be brought under the
// size limit (logged), -1 on a fatal fetch result: the box is shown and the export is set to stop
// and write the finished items.
[[nodiscard]] int store_image(export_run& run, image_kind kind, const char* address);

// Fetches a main or SKU picture for `file` as fetch_image_part does, into *part beside it
// (`error` of IMAGE_ERROR_SIZE bytes, keep-alive on). With full-size pictures on, an address with
// a size suffix is fetched without it first, and as given when that fails (logged through
// log_line); the file-system failures (-2, -3) end the attempt at once. The stored file's name and
// the "fetched once" key stay the address as given. Returns the fetch result, with the error and
// the failure (may be null) of the last attempt.
[[nodiscard]] int fetch_package_image(const char* address, const char* file, std::string* part,
                                      char* error, const export_rules& rules,
                                      image_failure* failure = nullptr);

// The extension a description image is stored with: the address's own when it is jpg, jpeg,
// png, gif or bmp; else the first of those it contains; else "jpg".
std::string desc_image_extension(const char* address);
// The lower-case MD5 hex digest of `text`.
std::string md5_lower(const std::string& text);
