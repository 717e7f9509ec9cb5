// What one export shares between its items while it runs: the job and the ports it was handed,
// the folders it writes into, what became of each picture address, the items read so far and
// where the pictures ahead of the worker stand. Owned by the export worker for the length of
// one run; the rooms of the export (picture_store, export_items, package_item_pictures,
// picture_failures) take it by reference.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/export_job.h"
#include "export/picture_work.h"
#include "model/stored_item.h"
#include "store/item_rows.h"
#include "store/package_sources.h"

class export_control;
class export_progress;
class item_list;
class package_folder_index;
class picture_prefetch;
class store;
struct hash_map;
struct read_ahead;

// Rewritten texts stored in one transaction at most: the store's syncs are paid once per batch,
// and what a kill costs is re-done by the next export, which rewrites every item again.
inline constexpr size_t REWRITTEN_BATCH = 256;

// What the export counts about its pictures (picture_failures.h acts on it).
struct picture_failures {
    int in_a_row = 0;      // connection failures since the last picture that was not one
    int without_main = 0;  // finished items with no main picture stored
};

// Where an item stands in the export.
enum class item_export_state { idle, downloading, done };

// One item of the export: its stored row (read once, when it is reached or read ahead), its
// package source, and the picture addresses the worker stores for it, in order.
struct export_item {
    explicit export_item(export_entry of) : entry(std::move(of)) {}
    export_entry entry;
    bool read = false;          // its row has been read
    int row_read = 0;           // store_read_item's result: 1 read, 0 gone, -1 failed
    int source_read = 0;        // store_read_package_source's: 1 a package's, 0 none, -1 failed
    stored_item row;            // the rewritten texts set once it is done
    bool from_package = false;  // `source` holds its package's source
    package_source source;
    std::vector<std::string> main_pictures;
    std::vector<std::string> sku_pictures;  // "pid:vid|address"
    std::vector<std::string> desc_pictures;
    std::vector<std::string> wireless_pictures;
    item_export_state state = item_export_state::idle;
};

struct export_session {
    export_session(const export_job& of, export_control* state, export_ports to,
                   item_list* shown = nullptr, store* kept = nullptr)
        : job(of), control(state), ports(to), list(shown), items(kept) {}
    const export_job& job;
    export_control* control;  // the export's state, the caller's
    export_ports ports;
    item_list* list = nullptr;        // where each row's status is shown (may be null)
    store* items = nullptr;           // where the rows are read and the rewritten texts written
    std::string package_path;         // the package file, UTF-8
    std::string package_dir;          // the package folder, UTF-8
    std::string desc_dir;             // its desc folder, UTF-8
    std::string seller_desc_dir;      // the desc folder as the seller tool sees it, GBK
    hash_map* image_names = nullptr;  // main/SKU address → digest; "" when the download failed
    // description address → the stored file as the seller tool sees it (GBK); "" when failed
    hash_map* desc_image_paths = nullptr;
    int item = 0;                      // the item in hand (from 1)
    std::vector<export_item> entries;  // one per job entry, in order
    // Downloads ahead of the worker, and the rows read ahead for it; null when it downloads one
    // picture at a time itself.
    picture_prefetch* prefetch = nullptr;
    read_ahead* ahead = nullptr;
    picture_failures failures;  // connection failures in a row, items without a main picture
    export_progress* progress = nullptr;  // the pace and the progress bar
    // Addresses that stand for pictures of a package (its file's path; for a description, the
    // path as the description writes it).
    std::unordered_map<std::string, package_picture> package_pictures;
    // Stored names of package pictures ("desc/" before a description picture's) → their file,
    // so that two packages' pictures of one name do not overwrite each other.
    std::unordered_map<std::string, std::string> package_names;
    // The listing of each package folder, made once per export rather than once per item.
    std::unordered_map<std::string, std::shared_ptr<package_folder_index>> package_folders;

    // The finished items' rewritten texts not yet in the store.
    std::vector<rewritten_texts> rewritten_due;

    int count() const { return static_cast<int>(entries.size()); }
    void log(const std::string& gbk) const { ports.log->log(gbk); }
};
