/*
 * Keeps package data beside the cache rows and reads it back by item id. A store hands a callback
 * to the cache insert, which supplies the database and the new rowid, and that rowid ties the two
 * rows together. A read accepts only the row tied to the newest cache row of the id. Lists of
 * texts travel as one blob through pack_texts and unpack_texts. Both paths add the captions column
 * to an older table when their statement does not prepare.
 */
#include "acquire/package_rows.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "acquire/cache.h"
#include "acquire/item_record.h"

namespace {

const char* const CREATE_TABLE =
    "create table if not exists package_source(num_id text primary key, cache_rowid integer, "
    "folder text, package text, keys blob, fields blob, captions blob)";
// A table made before the captions were kept gains their column (an error when it has it).
const char* const ADD_CAPTIONS = "alter table package_source add column captions blob";
const char* const STORE_ROW =
    "insert or replace into package_source(num_id, cache_rowid, folder, package, keys, fields, "
    "captions) values(?, ?, ?, ?, ?, ?, ?)";
// The subquery makes an outdated package row invisible even before it is deleted: if the id was
// cached again under a higher rowid, cache_rowid no longer matches. The id is therefore bound
// twice.
const char* const READ_ROW =
    "select folder, package, keys, fields, captions from package_source where num_id=? and "
    "cache_rowid=(select max(rowid) from cache where num_id=?)";
const char* const DROP_STALE =
    "delete from package_source where cache_rowid not in (select rowid from cache)";
// Storing an item first deletes the older rows of its num_id: without an index each store
// would read the whole table, and a package of thousands of items the table thousands of times.
const char* const INDEX_NUM_ID = "create index if not exists cache_num_id on cache(num_id)";

struct statement_deleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using statement = std::unique_ptr<sqlite3_stmt, statement_deleter>;

// Returns null for a null database or any prepare error, so callers need only test the result.
statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return statement(raw);
}

// The explicit length keeps GBK bytes and embedded nulls as they are. SQLITE_STATIC makes no copy,
// so `bytes` must stay alive and unchanged until the statement has been stepped.
void bind_blob(sqlite3_stmt* s, int index, const std::string& bytes) {
    sqlite3_bind_blob(s, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// SQLite gives a null pointer for NULL and for an empty blob alike; both become an empty string.
// The size is asked for after the blob, so it describes that form of the value.
std::string column_bytes(sqlite3_stmt* s, int column) {
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                : std::string();
}

}  // namespace

// {"ab", ""} becomes "2:ab0:", and an empty list becomes an empty string. Since lengths count
// bytes, a text may itself hold digits or colons.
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
        // A thirteenth digit is left unread and then fails the test for ':', which bounds the
        // length that can build up here.
        while (at < packed.size() && packed[at] >= '0' && packed[at] <= '9' && digits < 12) {
            length = length * 10 + static_cast<size_t>(packed[at++] - '0');
            digits++;
        }
        if (digits == 0 || at >= packed.size() || packed[at] != ':') return 0;
        at++;
        // Comparing with the bytes left avoids the sum at + length, which could wrap around for a
        // huge length.
        if (length > packed.size() - at) return 0;
        texts->emplace_back(packed, at, length);
        at += length;
    }
    return 1;
}

int cache_insert_package_item(const item_record& record, const package_row& row) {
    return cache_insert_package_items({&record}, {&row});
}

int cache_insert_package_items(const std::vector<const item_record*>& records,
                               const std::vector<const package_row*>& rows) {
    // Declared outside the callback so that one prepared statement serves the whole batch; it is
    // made on the first call, when the database is known.
    statement store;
    return cache_insert_items_with(records, [&](sqlite3* db, size_t index, long long rowid) {
        if (!store) {
            if (sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, nullptr) != SQLITE_OK)
                return false;
            store = prepare(db, STORE_ROW);
            // CREATE_TABLE leaves an existing table as it is, so one without captions makes this
            // prepare fail. Adding the column and trying once more settles that case; any other
            // cause fails again and ends the store.
            if (!store) {
                sqlite3_exec(db, ADD_CAPTIONS, nullptr, nullptr, nullptr);
                store = prepare(db, STORE_ROW);
            }
            if (!store) return false;
        }
        const package_row& row = *rows[index];
        const std::string keys = pack_texts(row.keys), fields = pack_texts(row.fields),
                          captions = pack_texts(row.captions);
        sqlite3_stmt* s = store.get();
        // A statement that has been stepped must be reset before it takes new values. Reset keeps
        // the old bindings, but all seven are replaced below.
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, records[index]->num_id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, rowid);
        sqlite3_bind_text(s, 3, row.folder.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, row.package.c_str(), -1, SQLITE_STATIC);
        bind_blob(s, 5, keys);
        bind_blob(s, 6, fields);
        bind_blob(s, 7, captions);
        return sqlite3_step(s) == SQLITE_DONE;
    });
}

int cache_read_package_row(const char* id, package_row* out) {
    sqlite3* db = cache_database();
    if (!db) return 0;
    // Without the table (no package opened yet) every item is a vendor item; a table of an older
    // version gets its captions column; a statement that does not prepare for another reason
    // (memory) is a failed read.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, READ_ROW, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        raw = nullptr;
        // A missing table or column is reported as SQLITE_ERROR; other codes say nothing about
        // whether a package row exists, so they count as a failed read.
        if (sqlite3_errcode(db) != SQLITE_ERROR) return -1;
        // Altering a missing table also gives SQLITE_ERROR, which here means that there is no
        // package row.
        if (sqlite3_exec(db, ADD_CAPTIONS, nullptr, nullptr, nullptr) != SQLITE_OK)
            return sqlite3_errcode(db) == SQLITE_ERROR ? 0 : -1;
        if (sqlite3_prepare_v2(db, READ_ROW, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return -1;
        }
    }
    statement s(raw);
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
    // Blobs that do not unpack count as no package row. `out` may already be partly filled by
    // then, so its contents hold only after a return of 1. A NULL captions value, as in rows from
    // before the column was added, unpacks to an empty list.
    if (!unpack_texts(keys, &out->keys) || !unpack_texts(fields, &out->fields) ||
        !unpack_texts(captions, &out->captions))
        return 0;
    return 1;
}

void cache_prepare_package_items() {
    sqlite3* db = cache_database();
    if (!db) return;
    // Both results are ignored: the index only saves time, and the delete has nothing to do while
    // the table does not exist.
    sqlite3_exec(db, INDEX_NUM_ID, nullptr, nullptr, nullptr);
    sqlite3_exec(db, DROP_STALE, nullptr, nullptr, nullptr);
}

const std::string* package_row_value(const package_row& row, const char* key) {
    // Stops at the shorter list, so a line with fewer values than the head has keys is not read
    // past its end. The first of duplicate keys wins, and the pointer lasts only while row.fields
    // is unchanged.
    for (size_t i = 0; i < row.keys.size() && i < row.fields.size(); i++)
        if (row.keys[i] == key) return &row.fields[i];
    return nullptr;
}
