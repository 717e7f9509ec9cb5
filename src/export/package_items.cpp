/*
 * Fills a row's four picture lists, from its package or from its stored texts, and walks them so
 * that the pictures of coming rows are queued for download early. The worker calls reach_item to
 * take over a row's reading and replay its held reports, and read_ahead_top_up before it stores a
 * picture. Both share the read_ahead state: the readings not yet reached, the next row's position
 * and the walk's place in the scanned row. run.rows must be ascending, since that position is
 * found by binary search.
 */
#include "export/package_items.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/item_rows.h"
#include "store/store.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "export/desc_images.h"
#include "export/image_prefetch.h"
#include "export/package_item_images.h"
#include "util/containers.h"
#include "util/gbk_printf.h"

namespace {

// Splits at ";" into heap texts, dropping empty pieces.
ptr_array* split_list(const std::string& text) {
    // "a;;b" gives "a" and "b", and an empty text gives an empty list, not null. The last piece
    // ends at the text's size, so start then passes it and the loop ends.
    ptr_array* list = ptr_array_new_default();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) ptr_array_push(list, strdup(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return list;
}

// Fills the row's four image lists from its cache row, reporting to `front`. Returns 1.
int read_item(export_run& run, item_row* row, frontend* front) {
    if (read_package_item(run, row, front)) return 1;
    stored_item sources;
    if (store_read_item(app_store(), row->id, &sources) != 1) {
        front->status_log(
            gbk_printf("宝贝 %s 的缓存数据读取失败，不下载它的图片。", row->id).c_str());
        // With the sources emptied, the code below still gives the row four lists, so their counts
        // can be read without null checks.
        sources = stored_item();
    }
    free_image_lists(row);
    row->main_images = split_list(sources.picture);
    row->sku_images = split_list(
        run.front->get_check(control_id::option_sku_images) ? sources.prop_img : std::string());
    row->desc_images = ptr_array_new_default();
    row->wireless_images = ptr_array_new_default();
    // A stop during the scans leaves the lists short; the worker meets the stop next.
    if (extract_desc_images(sources.description.c_str(), row->desc_images, run.control) == 1 &&
        run.front->get_check(control_id::option_wireless_desc))
        (void)extract_wireless_images(sources.wireless_desc.c_str(), row->wireless_images,
                                      run.control);
    return 1;
}

item_reading read_row(export_run& run, int r, item_row* row) {
    item_reading reading;
    reading.row = r;
    reading.reports = std::make_unique<held_reports>(run.front);
    reading.result = read_item(run, row, reading.reports.get());
    return reading;
}

// Walks the scan to its next image and adds it unless handled or added before. 0 when the
// scan row has no image left.
int scan_one(export_run& run, read_ahead& a) {
    // Empty and finished lists are stepped over in one call: with counts 2, 0, 3, 0 and the walk
    // at list 0, index 2, it lands on list 2, index 0. The bound is tested first because
    // image_list answers any number above 2 with the wireless list.
    while (a.scan_list < IMAGE_LISTS &&
           a.scan_index >= image_list(a.scan_row, a.scan_list)->count) {
        a.scan_list++;
        a.scan_index = 0;
    }
    if (a.scan_list == IMAGE_LISTS) return 0;
    const image_kind kind = image_list_kind(a.scan_list);
    // The index moves on even when the entry has no address or is already known, so the caller's
    // loop makes progress with each call.
    const char* address = image_address(a.scan_row, a.scan_list, a.scan_index++);
    if (address && !image_known(run, kind, address) && !run.prefetch->has(kind, address))
        run.prefetch->add(image_work_for(run, kind, address));
    return 1;
}

void start_scan(const export_run& run, read_ahead& a, item_row* row, int r) {
    a.scan_row = row;
    a.scan_list = 0;
    a.scan_index = 0;
    // For rows 2, 5, 9 and r = 5 this is position 2, so reading resumes at row 9.
    a.next_row =
        static_cast<int>(std::upper_bound(run.rows.begin(), run.rows.end(), r) - run.rows.begin());
}

// Reads the next row (rows the list does not have are passed over). 0 when none may be read.
int read_next(export_run& run, read_ahead& a) {
    while (a.next_row < run.items && a.waiting.size() < READ_AHEAD_ROWS_MAX) {
        const int r = run.rows[static_cast<size_t>(a.next_row++)];
        item_row* row = run.front->list_row_at(r);
        if (!row) continue;
        a.waiting.push_back(read_row(run, r, row));
        // The failed reading stays in the queue, so its reports come out only when the worker
        // reaches that row.
        if (a.waiting.back().result < 0) {
            a.blocked = true;
            return 0;
        }
        start_scan(run, a, row, r);
        return 1;
    }
    return 0;
}

}  // namespace

const ptr_array* image_list(const item_row* row, int list) {
    switch (list) {
        case 0:
            return row->main_images;
        case 1:
            return row->sku_images;
        case 2:
            return row->desc_images;
        default:
            return row->wireless_images;
    }
}

const char* image_list_label(int list) {
    static const char* const labels[IMAGE_LISTS] = {"宝贝主图", "规格图片", "描述图片",
                                                    "无线详情图片"};
    return labels[list];
}

image_kind image_list_kind(int list) {
    return list < 2 ? image_kind::main : image_kind::description;
}

const char* image_address(const item_row* row, int list, int index) {
    const char* entry = static_cast<const char*>(ptr_array_get(image_list(row, list), index));
    if (list != 1) return entry;
    const char* bar = strchr(entry, '|');  // "pid:vid|address"
    return bar ? bar + 1 : nullptr;
}

void free_image_lists(item_row* row) {
    for (ptr_array** list :
         {&row->main_images, &row->sku_images, &row->desc_images, &row->wireless_images}) {
        if (*list) ptr_array_free(*list, 1);
        *list = nullptr;
    }
}

int reach_item(export_run& run, int r, item_row* row) {
    // Readings of rows before r are dropped with their reports unplayed.
    read_ahead* a = run.ahead;
    while (a && !a->waiting.empty() && a->waiting.front().row < r) a->waiting.pop_front();
    item_reading reading;
    if (a && !a->waiting.empty() && a->waiting.front().row == r) {
        reading = std::move(a->waiting.front());
        a->waiting.pop_front();
    } else {
        reading = read_row(run, r, row);
        if (a) {
            // Nothing was waiting for r, so the read-ahead restarts from it: later readings are
            // dropped, to be made again, and the walk begins at r's first picture.
            a->waiting.clear();
            a->blocked = reading.result < 0;
            start_scan(run, *a, row, r);
        }
    }
    // The held reports may end the process: nothing may still run then.
    if (reading.result < 0 && run.prefetch) run.prefetch->finish();
    reading.reports->replay();
    if (reading.result < 0) return -1;
    read_ahead_top_up(run);
    return 1;
}

void read_ahead_top_up(export_run& run) {
    read_ahead* a = run.ahead;
    if (!a || !run.prefetch) return;
    // A full window leaves the walk where it stands, and the next call resumes there. With 2
    // connections the worker sets the window to 16.
    while (!a->blocked && run.prefetch->pending() < a->window) {
        if (a->scan_row && scan_one(run, *a)) continue;
        a->scan_row = nullptr;
        if (!read_next(run, *a)) return;
    }
}
