// One picture of an export as it is downloaded (or copied from a package's folder) and, for a
// main or SKU picture, brought under the size limit: the work that may run ahead of the export
// on any thread, touching nothing but its own file. Nothing here knows the export it serves.
#pragma once

#include <string>
#include <vector>

#include "net/image_fetcher.h"
#include "picture/normalise_image.h"

// Main and SKU pictures are normalised .tbi files; description pictures are kept as downloaded.
enum class image_kind { main, description };

// A picture an item of a package names, copied from the package's folder instead of
// downloaded (see package_item_pictures.h).
struct package_picture {
    std::string file;    // the package's file (UTF-8)
    std::string folder;  // the package's folder, which the file must lie inside
    std::string digest;  // the name the picture column gives it (GBK); main and SKU pictures
    std::string name;    // the stored file's name (UTF-8)
    long mentions = 1;   // how often its description names it
};

struct image_work {
    image_kind kind = image_kind::main;
    bool full_size = true;  // main/SKU pictures fetched without their size suffix first
    std::string address;
    std::string digest;
    std::string name;  // the stored file's name: "<digest>.tbi" or "<digest>.<ext>"
    std::string file;  // its path (UTF-8)
    // The download beside it until the export puts it in place ("" when the fetch failed), so
    // that a picture of an earlier package stays whole until its replacement is.
    std::string part;
    package_picture source;  // a package's picture (copied, not downloaded) when file is set
    int result = IMAGE_TRANSFER_FAILED;           // of the fetch
    char error[IMAGE_ERROR_SIZE] = {0};           // the fetcher's message when result is not 1
    image_failure failure = image_failure::none;  // of the last attempt when result is not 1
    std::vector<std::string> log;                 // lines the fetch logged (GBK), shown when taken
    bool oversize = false;                        // a main picture stored above the size limit
    long bytes = 0;                               // its size as downloaded, when it was
    normalise_result normalised = NORMALISE_UNCHANGED;
    image_size scaled;  // the new size when NORMALISE_SHRUNK
    // Why an oversize picture could not be brought under the limit; it is then left out.
    oversize_fault fault = oversize_fault::none;
};

// The download: one fetch of the address (or the copy of the package's file) into `work.part`,
// its log lines captured in `work.log`.
void fetch_stage(image_work& work);
// Whether the downloaded file is still to be normalised (it is above the size limit).
bool needs_normalising(const image_work& work);
// Brings the download under the size limit; one that cannot be is deleted and left out.
void normalise_stage(image_work& work);

// Fetches a main or SKU picture for `file` as fetch_image_part does, into *part beside it
// (`error` of IMAGE_ERROR_SIZE bytes, keep-alive on). With full-size pictures on, an address with
// a size suffix is fetched without it first, and as given when that fails (logged through
// log_line); the file-system failures (-2, -3) end the attempt at once. The stored file's name and
// the "fetched once" key stay the address as given. Returns the fetch result, with the error and
// the failure (may be null) of the last attempt.
[[nodiscard]] int fetch_package_image(const char* address, const char* file, std::string* part,
                                      char* error, bool full_size,
                                      image_failure* failure = nullptr);

// Copies the source file of `work` into `work.part` beside `work.file`. IMAGE_STORED, or
// IMAGE_TRANSFER_FAILED with the reason in work.error (the file is missing, unreadable or a link
// out of its package's folder), or IMAGE_CREATE_FAILED / IMAGE_WRITE_FAILED as a download.
int copy_package_picture(image_work& work);

// The extension a description picture is stored with: the address's own when it is jpg, jpeg,
// png, gif or bmp; else the first of those it contains; else "jpg".
std::string desc_image_extension(const char* address);
// The lower-case MD5 hex digest of `text`.
std::string md5_lower(const std::string& text);
