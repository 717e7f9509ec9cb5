#include "store/item_rows.h"

#include "store/statement.h"
#include "store/store.h"
#include "store/store_columns.h"

namespace {

// Reads of one item take its newest row: a cache written by an older version, or by two
// programs at once before the insert replaced rows, may hold several.
const char* const LOOKUP_STATEMENT =
    "select title,price,atTime from cache where num_id=? order by rowid desc limit 0,1";
const char* const DELETE_STATEMENT = "delete from cache where num_id=?";
const char* const REWRITTEN_STATEMENT =
    "update cache set picture2=?, description2=?, wireless_desc2=? where num_id=?";

// Runs a statement with one id bound and reads the columns of its first row.
template <typename read_row>
int select_by_id(store& s, const char* sql, const char* id, read_row read) {
    statement st = prepare(s.db(), sql);
    if (!st) return -1;
    bind_text(st.get(), 1, id);
    const int step = sqlite3_step(st.get());
    if (step != SQLITE_ROW) return step == SQLITE_DONE ? 0 : -1;
    if (!read(st.get())) return -1;
    return read_failed(st.get()) ? -1 : 1;
}

// Runs `work` inside one immediate transaction: the write lock is taken (or waited for) before
// anything is read, so that two programs storing the same item one after the other leave the
// newer row alone. 1 committed, -1 rolled back.
int in_transaction(sqlite3* db, const std::function<bool()>& work) {
    if (!exec(db, "begin immediate")) return -1;
    if (work() && exec(db, "commit")) return 1;
    (void)exec(db, "rollback");
    return -1;
}

}  // namespace

int store_lookup(store& s, const char* id, std::string* title, std::string* price,
                 long long* at_time) {
    return select_by_id(s, LOOKUP_STATEMENT, id, [&](sqlite3_stmt* st) {
        *title = column_text(st, 0);
        *price = column_text(st, 1);
        if (at_time) *at_time = sqlite3_column_int64(st, 2);
        return true;
    });
}

int store_read_item(store& s, const char* id, stored_item* out) {
    const std::string sql = "select " + store_select_list() +
                            " from cache where num_id=? order by rowid desc limit 0,1";
    return select_by_id(s, sql.c_str(), id,
                        [&](sqlite3_stmt* st) { return store_read_columns(st, out); });
}

int store_delete_item(store& s, const char* id) {
    statement st = prepare(s.db(), DELETE_STATEMENT);
    if (!st) return 0;
    bind_text(st.get(), 1, id);
    return sqlite3_step(st.get()) == SQLITE_DONE ? 1 : -1;
}

int store_insert_item(store& s, const item_record& record) {
    return store_insert_items_with(s, {&record}, {});
}

int store_insert_items_with(
    store& s, const std::vector<const item_record*>& records,
    const std::function<bool(sqlite3* db, size_t index, long long rowid)>& also) {
    statement remove = prepare(s.db(), DELETE_STATEMENT);
    statement insert = prepare(s.db(), store_insert_statement().c_str());
    if (!remove || !insert) return 0;
    sqlite3* db = sqlite3_db_handle(insert.get());
    return in_transaction(db, [&] {
        for (size_t i = 0; i < records.size(); i++) {
            sqlite3_reset(remove.get());
            sqlite3_reset(insert.get());
            bind_text(remove.get(), 1, records[i]->num_id);
            store_bind_record(insert.get(), *records[i]);
            if (sqlite3_step(remove.get()) != SQLITE_DONE ||
                sqlite3_step(insert.get()) != SQLITE_DONE)
                return false;
            if (also && !also(db, i, sqlite3_last_insert_rowid(db))) return false;
        }
        return true;
    });
}

int store_write_rewritten(store& s, const std::vector<rewritten_texts>& items) {
    statement update = prepare(s.db(), REWRITTEN_STATEMENT);
    if (!update) return s.db() ? -1 : 0;
    return in_transaction(sqlite3_db_handle(update.get()), [&] {
        for (const rewritten_texts& item : items) {
            sqlite3_reset(update.get());
            bind_text(update.get(), 1, item.picture2);
            bind_text(update.get(), 2, item.description2);
            bind_text(update.get(), 3, item.wireless_desc2);
            bind_text(update.get(), 4, item.id);
            if (sqlite3_step(update.get()) != SQLITE_DONE) return false;
        }
        return true;
    });
}
