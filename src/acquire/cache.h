// The item cache: one SQLite connection to sql.db, table `cache`, and one named operation per
// statement. Every statement is prepared, bound, stepped and finalised inside its operation.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct item_record;

inline constexpr int CACHE_FRESH_SECONDS = 300;  // rows younger than this are reused
// How long a statement waits for another program (the desktop program and baobei-cli share the
// data folder) to finish its write before it gives up.
inline constexpr int CACHE_BUSY_TIMEOUT_MS = 5000;
// The columns a usable `cache` table has; a table without one of them is not ours.
inline constexpr int CACHE_TABLE_COLUMNS = 37;

// Opens "<dir>/sql.db" (UTF-8 path), then purges. A new file, an empty one and a database
// without tables get the table. A file that is no database, or a database that holds other
// tables or a `cache` table of another shape, is moved aside as "sql.db.broken-YYYYMMDD-HHMMSS"
// (its journal with it) and a new file is made; `note` (may be null) then receives a UTF-8 log
// line that says so; only what a file holds moves it aside, never a read of it that failed. A new
// file that cannot be opened or created: message box and end_process(-1) through the front end,
// returns -1. An existing file that cannot be opened, read or moved aside (locked for longer than
// the busy time-out, unreadable, out of memory): message box, no connection, returns 0. Either
// file gets the table of the kept list when it has none (not a read-only file); when it cannot,
// the same. A table without the `edited` column (cache_edits.h) gets it in place. Otherwise 1.
[[nodiscard]] int cache_open(const char* dir, std::string* note = nullptr);
// Deletes rows whose atTime is older than now - 300, but for the items of the kept list and the
// rows a seller edited (errors ignored: a purge that fails deletes none of those).
void cache_purge();
// Releases the connection (tests; the program keeps it for its lifetime).
void cache_close();

// Readers of one item take its newest row, should an older one exist.
// 1 row found (title, price copied, cut at their sizes; at_time set), 0 none, -1 not prepared
// or the read failed.
[[nodiscard]] int cache_lookup(const char* id, char* title, size_t title_size, char* price,
                               size_t price_size, long long* at_time);
// 1 when a row found at at_time is still fresh now (now - at_time <= 299).
[[nodiscard]] int cache_is_fresh(long long at_time);
[[nodiscard]] int cache_delete_item(const char* id);
// Stores the item in one transaction that also removes any older row of its num_id, so that two
// programs adding the same item leave one row.
// 1 stored, 0 not prepared (nothing stored), -1 the step did not finish (fatal for the caller).
[[nodiscard]] int cache_insert_item(const item_record& record);
// The same, with `also` run inside the transaction after the insert with the new row's rowid;
// its false rolls the whole back (-1).
struct sqlite3;
[[nodiscard]] int cache_insert_item_with(
    const item_record& record, const std::function<bool(sqlite3* db, long long rowid)>& also);
// Several items in one transaction (one write to the disk for all): each as
// cache_insert_item_with, `also` told the record's index. Any failure rolls the whole back.
[[nodiscard]] int cache_insert_items_with(
    const std::vector<const item_record*>& records,
    const std::function<bool(sqlite3* db, size_t index, long long rowid)>& also);
// The connection (null before cache_open), for the tables kept beside `cache`.
sqlite3* cache_database();

struct cache_sources {
    std::string picture, prop_img, description, wireless_desc;
};
// 1 row read, 0 no row, -1 not prepared or the read failed.
[[nodiscard]] int cache_read_sources(const char* id, cache_sources* out);
[[nodiscard]] int cache_read_descriptions(const char* id, std::string* description,
                                          std::string* wireless_desc);
// 1 updated, 0 not prepared, -1 step failed.
[[nodiscard]] int cache_store_rewritten(const char* picture2, const char* description2,
                                        const char* wireless_desc2, const char* id);

// The 31 columns the package writer reads, in select order.
inline constexpr int CACHE_EXPORT_COLUMNS = 31;
// Runs the export select for `ids` and calls `row` with the column texts (never null) of the
// newest row of each id found: an id with several rows is exported once.
// Returns the number of rows, -1 when not prepared or when the read failed part-way. More ids
// than one statement can bind are read in slices, one statement each.
[[nodiscard]] int cache_read_for_export(const std::vector<std::string>& ids,
                                        void (*row)(void* context, const char* const* columns),
                                        void* context);
// Ids one export statement binds at most; 0 (the default) for the connection's own limit. Lets a
// test reach the slices without tens of thousands of items.
void cache_set_export_ids_per_statement(int ids);

// The main window's item list, kept in sql.db (table item_list) so that it survives a restart.
// Texts GBK, as the list shows them.
struct listed_item {
    std::string id, title, price;
};
// Replaces the kept list by `rows`, in one transaction: two programs on one data folder leave
// the list of the last writer, whole. 1 written, 0 no connection, -1 failed (nothing changed).
[[nodiscard]] int cache_list_save(const std::vector<listed_item>& rows);
// The kept list in its order. 1 read, 0 no connection, -1 failed (`rows` left empty).
[[nodiscard]] int cache_list_load(std::vector<listed_item>* rows);
