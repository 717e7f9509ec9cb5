#include "store/package_sources.h"

#include <cstring>

#include "store/item_rows.h"
#include "store/statement.h"
#include "store/store.h"

namespace {

const char* const CREATE_TABLE =
    "create table if not exists package_source(num_id text primary key, cache_rowid integer, "
    "folder text, package text, keys blob, fields blob, captions blob)";
// A table made before the captions were kept gains their column (an error when it has it).
const char* const ADD_CAPTIONS = "alter table package_source add column captions blob";
const char* const STORE_ROW =
    "insert or replace into package_source(num_id, cache_rowid, folder, package, keys, fields, "
    "captions) values(?, ?, ?, ?, ?, ?, ?)";
const char* const READ_ROW =
    "select folder, package, keys, fields, captions from package_source where num_id=? and "
    "cache_rowid=(select max(rowid) from cache where num_id=?)";
const char* const DROP_STALE =
    "delete from package_source where cache_rowid not in (select rowid from cache)";
// Storing an item first deletes the older rows of its num_id: without an index each store
// would read the whole table, and a package of thousands of items the table thousands of times.
const char* const INDEX_NUM_ID = "create index if not exists cache_num_id on cache(num_id)";
// The few edited rows, found without reading every row's last column (store_edited_ids).
const char* const INDEX_EDITED =
    "create index if not exists cache_edited on cache(edited) where edited=1";

void bind_blob(sqlite3_stmt* s, int index, const std::string& bytes) {
    sqlite3_bind_blob(s, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::string column_bytes(sqlite3_stmt* s, int column) {
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                : std::string();
}

}  // namespace

std::string pack_texts(const std::vector<std::string>& texts) {
    std::string packed;
    for (const std::string& text : texts) {
        packed += std::to_string(text.size());
        packed += ':';
        packed += text;
    }
    return packed;
}

int unpack_texts(const std::string& packed, std::vector<std::string>* texts) {
    texts->clear();
    size_t at = 0;
    while (at < packed.size()) {
        size_t length = 0, digits = 0;
        while (at < packed.size() && packed[at] >= '0' && packed[at] <= '9' && digits < 12) {
            length = length * 10 + static_cast<size_t>(packed[at++] - '0');
            digits++;
        }
        if (digits == 0 || at >= packed.size() || packed[at] != ':') return 0;
        at++;
        if (length > packed.size() - at) return 0;
        texts->emplace_back(packed, at, length);
        at += length;
    }
    return 1;
}

int store_insert_package_item(store& s, const item_record& record, const package_source& source) {
    return store_insert_package_items(s, {&record}, {&source});
}

int store_insert_package_items(store& s, const std::vector<const item_record*>& records,
                               const std::vector<const package_source*>& sources) {
    statement insert;
    return store_insert_items_with(s, records, [&](sqlite3* db, size_t index, long long rowid) {
        if (!insert) {
            if (!exec(db, CREATE_TABLE)) return false;
            insert = prepare(db, STORE_ROW);
            if (!insert) {
                (void)exec(db, ADD_CAPTIONS);
                insert = prepare(db, STORE_ROW);
            }
            if (!insert) return false;
        }
        const package_source& row = *sources[index];
        const std::string keys = pack_texts(row.keys), fields = pack_texts(row.fields),
                          captions = pack_texts(row.captions);
        sqlite3_stmt* st = insert.get();
        sqlite3_reset(st);
        bind_text(st, 1, records[index]->num_id);
        sqlite3_bind_int64(st, 2, rowid);
        bind_text(st, 3, row.folder);
        bind_text(st, 4, row.package);
        bind_blob(st, 5, keys);
        bind_blob(st, 6, fields);
        bind_blob(st, 7, captions);
        return sqlite3_step(st) == SQLITE_DONE;
    });
}

int store_read_package_source(store& s, const char* id, package_source* out) {
    sqlite3* db = s.db();
    if (!db) return 0;
    // Without the table (no package opened yet) every item is a vendor item; a table of an older
    // version gets its captions column; a statement that does not prepare for another reason
    // (memory) is a failed read.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, READ_ROW, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        raw = nullptr;
        if (sqlite3_errcode(db) != SQLITE_ERROR) return -1;
        if (sqlite3_exec(db, ADD_CAPTIONS, nullptr, nullptr, nullptr) != SQLITE_OK)
            return sqlite3_errcode(db) == SQLITE_ERROR ? 0 : -1;
        if (sqlite3_prepare_v2(db, READ_ROW, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return -1;
        }
    }
    statement read(raw);
    sqlite3_bind_text(raw, 1, id, -1, SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, id, -1, SQLITE_STATIC);
    const int step = sqlite3_step(raw);
    if (step != SQLITE_ROW) return step == SQLITE_DONE ? 0 : -1;
    const unsigned char* folder = sqlite3_column_text(raw, 0);
    const unsigned char* package = sqlite3_column_text(raw, 1);
    out->folder = folder ? reinterpret_cast<const char*>(folder) : "";
    out->package = package ? reinterpret_cast<const char*>(package) : "";
    const std::string keys = column_bytes(raw, 2), fields = column_bytes(raw, 3),
                      captions = column_bytes(raw, 4);
    // A value SQLite could not hand over for want of memory reads as empty.
    if (sqlite3_errcode(db) == SQLITE_NOMEM) return -1;
    if (!unpack_texts(keys, &out->keys) || !unpack_texts(fields, &out->fields) ||
        !unpack_texts(captions, &out->captions))
        return 0;
    return 1;
}

void store_prepare_package_items(store& s) {
    sqlite3* db = s.db();
    if (!db) return;
    (void)exec(db, INDEX_NUM_ID);
    (void)exec(db, INDEX_EDITED);  // fails harmlessly on a table the edited column could not join
    (void)exec(db, DROP_STALE);
}

const std::string* package_source_value(const package_source& source, const char* key) {
    for (size_t i = 0; i < source.keys.size() && i < source.fields.size(); i++)
        if (source.keys[i] == key) return &source.fields[i];
    return nullptr;
}
