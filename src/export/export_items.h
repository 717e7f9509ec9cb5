// The items of an export: reading each item's stored row once, walking its pictures in the
// order the worker stores them, and reading items ahead of the worker so that their pictures can
// be downloaded before it reaches them.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "export/held_reports.h"
#include "export/picture_work.h"

struct export_item;
struct export_session;

// The picture lists of an item, in the order the worker stores them.
enum class picture_list { main, sku, description, wireless };
inline constexpr int PICTURE_LISTS = 4;
// Items read ahead of the worker at most, whatever their pictures.
inline constexpr int READ_AHEAD_ROWS_MAX = 64;
// Pictures added to the prefetch ahead of the worker, per download connection.
inline constexpr int PREFETCH_PER_CONNECTION = 8;

// The list at `order` (0 to PICTURE_LISTS - 1) of the worker's order.
picture_list picture_list_at(int order);
const std::vector<std::string>& pictures_of(const export_item& item, picture_list list);
// The progress label of a list, UTF-8: "宝贝主图", "规格图片", "描述图片", "无线详情图片".
const char* picture_list_label(picture_list list);
image_kind picture_list_kind(picture_list list);
// The picture address of an entry; a SKU entry's is the text after its first "|" (null when it
// has none).
const char* picture_address(const export_item& item, picture_list list, int index);

// One item read: its row and lists are on it; what the reading reported waits for its turn.
struct item_reading {
    int index = -1;  // of the item in the session
    std::unique_ptr<held_reports> reports;
};

// Items read ahead of the worker, and where the walk over their pictures stands.
struct read_ahead {
    std::deque<item_reading> waiting;  // read, not yet reached, in order
    int next = 0;                      // the first item not read
    int scan_item = -1;                // the item whose pictures are being added, -1 none
    int scan_list = PICTURE_LISTS, scan_index = 0;  // the list by its order, the entry
    int window = 0;                                 // pictures pending in the prefetch at most
};

// The worker reaches item `index`: takes its reading (made now unless made ahead), passes on what
// it reported, and lets the read-ahead go on.
void reach_item(export_session& run, int index);
// Reads items and adds their pictures to the prefetch until the window is full. Nothing without
// a prefetch.
void read_ahead_top_up(export_session& run);
