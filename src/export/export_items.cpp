/*
 * Reads the items of an export and feeds their pictures to the prefetch before the worker needs
 * them. The worker enters at reach_item for each index; read_ahead_top_up then alternates between
 * scanning pictures of the item read last and reading the next item, until the window is full or
 * nothing more may be read. Rows and picture lists land in run.entries, while the read_ahead
 * struct keeps the queue of readings and the scan position. All of this runs on the calling
 * thread.
 */
#include "export/export_items.h"

#include <string>

#include "export/desc_images.h"
#include "export/export_session.h"
#include "export/package_item_pictures.h"
#include "export/picture_prefetch.h"
#include "export/picture_store.h"
#include "store/item_rows.h"
#include "store/package_sources.h"
#include "util/gbk_printf.h"

namespace {

// Splits at ";", dropping empty pieces.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> list;
    size_t start = 0;
    // For "a;;b" the pieces start at 0, 2 and 3: "a" is kept, the empty one at 2 is dropped, "b"
    // ends at the text's end, and start becomes 5, past the size of 4, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

// Reads the item's stored row and package source, once, and fills its four picture lists from
// them, reporting to `log`. An item whose row or source cannot be read has no pictures: whether
// its addresses stand for a package's files cannot be told.
void read_item(export_session& run, export_item& item, log_port* log) {
    item.read = true;
    const char* id = item.entry.id.c_str();
    item.row_read = store_read_item(*run.items, id, &item.row);
    // Without a row the source is not looked up and counts as 0, so the test below must check both
    // results.
    item.source_read =
        item.row_read == 1 ? store_read_package_source(*run.items, id, &item.source) : 0;
    item.from_package = item.source_read == 1;
    if (item.row_read != 1 || item.source_read < 0) {
        log->log(gbk_printf("宝贝 %s 的缓存数据读取失败，不下载它的图片。", id));
        // Whatever a failed read left in the row is cleared, and the picture lists stay empty.
        item.row = stored_item();
        return;
    }
    if (item.from_package) return read_package_item(run, item, log);
    const stored_item& row = item.row;
    item.main_pictures = split_list(row.picture);
    if (run.job.options.sku_images) item.sku_pictures = split_list(row.prop_img);
    // A stop during the scans leaves the lists short; the worker meets the stop next.
    if (extract_desc_images(row.description, &item.desc_pictures, run.control) == 1 &&
        run.job.options.wireless_desc)
        (void)extract_wireless_images(row.wireless_desc, &item.wireless_pictures, run.control);
}

item_reading read_at(export_session& run, int index) {
    item_reading reading;
    reading.index = index;
    // The reports are held because this item may be read long before its turn; reach_item replays
    // them, so the log keeps the order of the items.
    reading.reports = std::make_unique<held_reports>(run.ports.log);
    read_item(run, run.entries[static_cast<size_t>(index)], reading.reports.get());
    return reading;
}

// Walks the scan to its next picture and adds it unless handled or added before. 0 when the
// scan item has no picture left.
int scan_one(export_session& run, read_ahead& a) {
    const export_item& item = run.entries[static_cast<size_t>(a.scan_item)];
    // Skips used-up and empty lists in one go: with 2 main pictures, no SKU pictures and 3 in the
    // description, index 2 of list 0 moves on to index 0 of list 2.
    while (a.scan_list < PICTURE_LISTS &&
           a.scan_index >=
               static_cast<int>(pictures_of(item, picture_list_at(a.scan_list)).size())) {
        a.scan_list++;
        a.scan_index = 0;
    }
    if (a.scan_list == PICTURE_LISTS) return 0;
    const picture_list list = picture_list_at(a.scan_list);
    const image_kind kind = picture_list_kind(list);
    const char* address = picture_address(item, list, a.scan_index++);
    if (address && !image_known(run, kind, address) && !run.prefetch->has(kind, address))
        run.prefetch->add(image_work_for(run, kind, address));
    // Also 1 when the picture was skipped: the scan has advanced, and the caller should go on with
    // the same item.
    return 1;
}

void start_scan(read_ahead& a, int index) {
    a.scan_item = index;
    a.scan_list = 0;
    a.scan_index = 0;
    a.next = index + 1;
}

// Reads the next item. 0 when none may be read.
int read_next(export_session& run, read_ahead& a) {
    // The second limit matters for items with few or no new pictures, which would never fill the
    // window and let the reading run through the whole list.
    if (a.next >= run.count() || a.waiting.size() >= READ_AHEAD_ROWS_MAX) return 0;
    const int index = a.next;
    a.waiting.push_back(read_at(run, index));
    start_scan(a, index);
    return 1;
}

}  // namespace

picture_list picture_list_at(int order) {
    return static_cast<picture_list>(order);
}

const std::vector<std::string>& pictures_of(const export_item& item, picture_list list) {
    switch (list) {
        case picture_list::main:
            return item.main_pictures;
        case picture_list::sku:
            return item.sku_pictures;
        case picture_list::description:
            return item.desc_pictures;
        case picture_list::wireless:
            break;
    }
    // The wireless case leaves the switch to end here, so a value outside the enum also gets a
    // list back.
    return item.wireless_pictures;
}

const char* picture_list_label(picture_list list) {
    switch (list) {
        case picture_list::main:
            return "宝贝主图";
        case picture_list::sku:
            return "规格图片";
        case picture_list::description:
            return "描述图片";
        case picture_list::wireless:
            break;
    }
    return "无线详情图片";
}

image_kind picture_list_kind(picture_list list) {
    return list == picture_list::main || list == picture_list::sku ? image_kind::main
                                                                   : image_kind::description;
}

const char* picture_address(const export_item& item, picture_list list, int index) {
    const std::string& entry = pictures_of(item, list)[static_cast<size_t>(index)];
    if (list != picture_list::sku) return entry.c_str();
    // In "1:2|a" the bar is at 3 and the result points at 4, the "a". The pointer leads into the
    // item's own string and holds only while that list is unchanged.
    const size_t bar = entry.find('|');  // "pid:vid|address"
    return bar == std::string::npos ? nullptr : entry.c_str() + bar + 1;
}

void reach_item(export_session& run, int index) {
    read_ahead* a = run.ahead;
    while (a && !a->waiting.empty() && a->waiting.front().index < index) a->waiting.pop_front();
    item_reading reading;
    if (a && !a->waiting.empty() && a->waiting.front().index == index) {
        reading = std::move(a->waiting.front());
        a->waiting.pop_front();
    } else {
        // Nothing was read ahead for this item, so it is read now. With a read-ahead, the queue is
        // emptied and the scan restarts here, which also sets the next item to read to index + 1.
        reading = read_at(run, index);
        if (a) {
            a->waiting.clear();
            start_scan(*a, index);
        }
    }
    // Replayed before the top-up, once the reading is out of the queue and has made room for
    // another.
    reading.reports->replay();
    read_ahead_top_up(run);
}

void read_ahead_top_up(export_session& run) {
    read_ahead* a = run.ahead;
    if (!a || !run.prefetch) return;
    // Each pass either advances the scan by one picture or reads one more item, so the loop ends
    // even when no picture is new. With 4 connections the worker sets the window to 32.
    while (run.prefetch->pending() < a->window) {
        if (a->scan_item >= 0 && scan_one(run, *a)) continue;
        // Marks the item as used up, so that a later call goes straight to reading if read_next
        // has to refuse now.
        a->scan_item = -1;
        if (!read_next(run, *a)) return;
    }
}
