/*
 * Reads, overwrites and checks the edit state of an item's newest cache row. Each entry point
 * prepares its own statement on the connection from cache_database(), binds the id, steps once and
 * lets the owning pointer finalize it on every return path. A failed prepare or step gives -1,
 * which stays distinct from the 0 of a missing row.
 */
#include "acquire/cache_edits.h"

#include <sqlite3.h>

#include <memory>

#include "acquire/cache.h"

namespace {

// Readers and writers take the newest row of an id, as every other reader of the cache does.
const char* const READ_ROW =
    "select title, price, num, skuProps, props_name, propAlias, ifnull(edited, 0) from cache "
    "where num_id=? order by rowid desc limit 0,1";
// With no row of the id, max(rowid) is NULL and the comparison matches nothing, so the update
// succeeds but changes no row.
const char* const STORE_ROW =
    "update cache set title=?, price=?, num=?, skuProps=?, edited=1 where rowid=(select "
    "max(rowid) from cache where num_id=?)";
const char* const READ_MARK =
    "select ifnull(edited, 0) from cache where num_id=? order by rowid desc limit 0,1";

struct statement_deleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using statement = std::unique_ptr<sqlite3_stmt, statement_deleter>;

// Gives null both without a connection and when the SQL does not compile, for example when the
// edited column does not exist.
statement prepare(const char* sql) {
    sqlite3* db = cache_database();
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return statement(raw);
}

// Texts bound here outlive the step, so SQLite need not copy them.
void bind_text(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.c_str(), -1, SQLITE_STATIC);
}

void bind_id(sqlite3_stmt* s, int index, const char* id) {
    sqlite3_bind_text(s, index, id ? id : "", -1, SQLITE_STATIC);
}

// A NULL column becomes an empty text. The copy is needed because SQLite's pointer dies with the
// statement.
std::string column_text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

int cache_read_edit_row(const char* id, cache_edit_row* out) {
    statement s = prepare(READ_ROW);
    if (!s) return -1;
    bind_id(s.get(), 1, id);
    const int step = sqlite3_step(s.get());
    if (step == SQLITE_DONE) return 0;
    if (step != SQLITE_ROW) return -1;
    // Same order as the columns of READ_ROW; column 6, the mark, is read separately. Nothing in
    // `out` changes unless a row was found.
    std::string* texts[] = {&out->title,    &out->price,      &out->num,
                            &out->skuProps, &out->props_name, &out->propAlias};
    for (int c = 0; c < 6; c++) *texts[c] = column_text(s.get(), c);
    out->edited = sqlite3_column_int(s.get(), 6) != 0;
    return 1;
}

int cache_store_edit(const char* id, const std::string& title, const std::string& price,
                     const std::string& num, const std::string& skuProps, std::string* error) {
    statement s = prepare(STORE_ROW);
    if (!s) {
        sqlite3* db = cache_database();
        *error = db ? sqlite3_errmsg(db) : "no database";
        return -1;
    }
    const std::string* values[] = {&title, &price, &num, &skuProps};
    // SQLite numbers parameters from 1, so values 0 to 3 go to parameters 1 to 4 and the id takes
    // 5.
    for (int i = 0; i < 4; i++) bind_text(s.get(), i + 1, *values[i]);
    bind_id(s.get(), 5, id);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(sqlite3_db_handle(s.get()));
        return -1;
    }
    // SQLite counts matched rows even when the new values equal the old ones, so saving an
    // unchanged edit still returns 1.
    return sqlite3_changes(sqlite3_db_handle(s.get())) > 0 ? 1 : 0;
}

int cache_item_edited(const char* id) {
    statement s = prepare(READ_MARK);
    if (!s) return -1;
    bind_id(s.get(), 1, id);
    const int step = sqlite3_step(s.get());
    if (step == SQLITE_ROW) return sqlite3_column_int(s.get(), 0) != 0 ? 1 : 0;
    return step == SQLITE_DONE ? 0 : -1;
}
