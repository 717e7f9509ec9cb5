// The pictures of an item that came from a data package: its main and SKU pictures are the
// package's files (downloaded only where an entry has no file but an address), and the local
// pictures of its descriptions are copied into the new package's desc folder. Nothing is read
// from outside the package's folder, and nothing written outside the new package's.
#pragma once

#include "export/package_images.h"

struct frontend;
struct item_row;

// Fills the row's four image lists when the row came from a package, registering its local
// pictures in run.package_pictures; reports through `front`. 1 done (the lists empty, logged, when
// the cache could not be read), 0 the row is no package item (nothing changed).
[[nodiscard]] int read_package_item(export_run& run, item_row* row, frontend* front);

// Names `work` as its package names it and sets its source when its address stands for a
// package's picture. 1 when it does.
int take_package_picture(const export_run& run, image_work& work);

// Copies the source file of `work` into `work.part` beside `work.file`. IMAGE_STORED, or
// IMAGE_TRANSFER_FAILED with the reason in work.error (the file is missing, unreadable or a link
// out of its package's folder), or IMAGE_CREATE_FAILED / IMAGE_WRITE_FAILED as a download.
int copy_package_picture(image_work& work);
