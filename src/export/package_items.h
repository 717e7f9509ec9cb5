// The image lists of the items of an export: reading them from the cache, walking them in the
// order the worker stores their images, and reading rows ahead of the worker so that their
// images can be downloaded before it reaches them.
#pragma once

#include <deque>
#include <memory>

#include "export/held_reports.h"
#include "export/package_images.h"

struct item_row;
struct ptr_array;

// The lists of an item in the order the worker stores them: main images, SKU images,
// description images, wireless description images.
inline constexpr int IMAGE_LISTS = 4;
// Rows read ahead of the worker at most, whatever their pictures.
inline constexpr int READ_AHEAD_ROWS_MAX = 64;
// Pictures added to the prefetch ahead of the worker, per download connection.
inline constexpr int PREFETCH_PER_CONNECTION = 8;

const ptr_array* image_list(const item_row* row, int list);
// The progress label of a list, UTF-8: "宝贝主图", "规格图片", "描述图片", "无线详情图片".
const char* image_list_label(int list);
image_kind image_list_kind(int list);
// The image address of an entry; a SKU entry's is the text after its first "|" (null when it
// has none).
const char* image_address(const item_row* row, int list, int index);
// Frees the row's four lists.
void free_image_lists(item_row* row);

// One row read: its lists are on the row; what the reading reported waits for its turn.
struct item_reading {
    int row = -1;
    int result = 1;  // -1: an extraction failed (the box and the end of the process are held)
    std::unique_ptr<held_reports> reports;
};

// Rows read ahead of the worker, and where the walk over their images stands.
struct read_ahead {
    std::deque<item_reading> waiting;  // read, not yet reached, in list order
    int next_row = 0;                  // the first of the run's rows not read (a position)
    item_row* scan_row = nullptr;      // the row whose images are being added
    int scan_list = IMAGE_LISTS, scan_index = 0;
    bool blocked = false;  // a reading failed: nothing after it is read
    int window = 0;        // images pending in the prefetch at most
};

// The worker reaches row `r` (`row`): takes the row's reading (made now unless made ahead),
// passes on what it reported, and lets the read-ahead go on. Returns 1, or -1 when an
// extraction failed (the prefetch is finished first: the held reports may end the process).
[[nodiscard]] int reach_item(export_run& run, int r, item_row* row);
// Reads rows and adds their images to the prefetch until the window is full. Nothing without
// a prefetch.
void read_ahead_top_up(export_run& run);
