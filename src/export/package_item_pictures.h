// The pictures of an item that came from a data package: its main and SKU pictures are the
// package's files (downloaded only where an entry has no file but an address), and the local
// pictures of its descriptions are copied into the new package's desc folder. Nothing is read
// from outside the package's folder, and nothing written outside the new package's.
#pragma once

#include "export/picture_work.h"

struct log_port;
struct export_item;
struct export_session;

// Fills the item's four picture lists from its package source and its row, registering its local
// pictures in run.package_pictures; reports through `log`.
void read_package_item(export_session& run, export_item& item, log_port* log);

// Names `work` as its package names it and sets its source when its address stands for a
// package's picture. 1 when it does.
int take_package_picture(const export_session& run, image_work& work);
