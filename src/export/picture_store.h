// Storing the pictures of one export: main and SKU pictures as normalised "<digest>.tbi" files in
// the package folder, description pictures as "<digest>.<ext>" in its desc folder. Each address
// is fetched at most once per export; the two tables remember the outcome. The download and the
// normalisation of a picture may run ahead of the worker on other threads (picture_prefetch);
// the worker takes their outcome, and acts on it, in list order.
#pragma once

#include <cstddef>

#include "export/picture_work.h"

struct export_session;

// GBK bytes of the picture list of one item (an area of 16,384 bytes with its terminator).
inline constexpr size_t PICTURE_LIST_LIMIT = 16383;
// Bytes of a file path the descriptions name (an area of 260 bytes with its terminator).
inline constexpr size_t PACKAGE_PATH_LIMIT = 259;
// Appended to a main or SKU picture's address before its digest names the .tbi file.
inline constexpr const char* MAIN_PICTURE_SALT = "---abc";
// Room a stored picture's name takes in a path: "/", 32 digest digits, "." and up to 4 letters.
inline constexpr size_t IMAGE_NAME_ROOM = 38;

// Creates both tables with room for 32 entries per item; freed with export_tables_free.
void export_tables_new(export_session& run);
void export_tables_free(export_session& run);

// The work of `address` of `kind`, named and placed as the package stores it.
image_work image_work_for(const export_session& run, image_kind kind, const char* address);

// Whether the address was handled earlier in this export (its outcome is in the table).
bool image_known(const export_session& run, image_kind kind, const char* address);

// Stores one main or SKU picture (fetch, normalise, remember its digest), or one description
// picture (fetch, remember its path in the seller tool's form): takes the work done ahead, or does
// it now, then logs what the fetch logged and acts on the outcome. Returns 1 when stored or
// already handled, 0 when the download failed or the picture could not be brought under the
// size limit (logged), -1 on a fatal fetch result: the box is shown and the export is set to stop
// and write the finished items.
[[nodiscard]] int store_image(export_session& run, image_kind kind, const char* address);
