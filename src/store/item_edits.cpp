/*
 * Reads and updates the editable texts of an item's row in the cache table, together with its
 * edited mark. An id may have several rows; each query picks the one with the highest rowid, so a
 * write lands on the row that the reads return. store_write_edit sets the mark in the same update
 * as the texts, and the other functions report it. Failures come back as -1, so a result must not
 * be tested as a plain boolean.
 */
#include "store/item_edits.h"

#include "store/statement.h"
#include "store/store.h"

namespace {

// Readers and writers take the newest row of an id, as every other reader of the store does.
const char* const READ_ROW =
    "select title, price, num, skuProps, props_name, propAlias, ifnull(edited, 0) from cache "
    "where num_id=? order by rowid desc limit 0,1";
// For an id without rows the subselect yields null, which matches no rowid, so nothing is updated.
const char* const STORE_ROW =
    "update cache set title=?, price=?, num=?, skuProps=?, edited=1 where rowid=(select "
    "max(rowid) from cache where num_id=?)";
// Through the index of edited rows (store_prepare_package_items makes it) and the one of ids.
const char* const READ_EDITED_IDS =
    "select c.num_id from cache c where c.edited=1 and c.rowid=(select max(rowid) from cache "
    "where num_id=c.num_id)";
const char* const READ_MARK =
    "select ifnull(edited, 0) from cache where num_id=? order by rowid desc limit 0,1";

}  // namespace

int store_read_edit_row(store& s, const char* id, edit_row* out) {
    statement st = prepare(s.db(), READ_ROW);
    if (!st) return -1;
    bind_text(st.get(), 1, id);
    const int step = sqlite3_step(st.get());
    if (step == SQLITE_DONE) return 0;
    if (step != SQLITE_ROW) return -1;
    // The order must follow the columns of READ_ROW; the mark comes after them as column 6.
    std::string* texts[] = {&out->title,    &out->price,      &out->num,
                            &out->skuProps, &out->props_name, &out->propAlias};
    for (int c = 0; c < 6; c++) *texts[c] = column_text(st.get(), c);
    out->edited = sqlite3_column_int(st.get(), 6) != 0;
    // Checked after the columns are fetched, so a failure while reading them also gives -1; out
    // may already be overwritten by then.
    return read_failed(st.get()) ? -1 : 1;
}

int store_write_edit(store& s, const char* id, const std::string& title, const std::string& price,
                     const std::string& num, const std::string& skuProps, std::string* error) {
    statement st = prepare(s.db(), STORE_ROW);
    if (!st) {
        *error = s.db() ? sqlite3_errmsg(s.db()) : "no database";
        return -1;
    }
    const std::string* values[] = {&title, &price, &num, &skuProps};
    // SQLite numbers parameters from 1, so the four texts take 1 to 4 and the id takes 5.
    for (int i = 0; i < 4; i++) bind_text(st.get(), i + 1, *values[i]);
    bind_text(st.get(), 5, id);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
        *error = sqlite3_errmsg(sqlite3_db_handle(st.get()));
        return -1;
    }
    // SQLite counts matched rows even when the values stay the same, so 0 means the id has no row;
    // error is then left untouched.
    return sqlite3_changes(sqlite3_db_handle(st.get())) > 0 ? 1 : 0;
}

int store_item_edited(store& s, const char* id) {
    statement st = prepare(s.db(), READ_MARK);
    if (!st) return -1;
    bind_text(st.get(), 1, id);
    const int step = sqlite3_step(st.get());
    if (step == SQLITE_ROW) return sqlite3_column_int(st.get(), 0) != 0 ? 1 : 0;
    // An id without a row gives 0, just like an unedited one.
    return step == SQLITE_DONE ? 0 : -1;
}

// If an id has row 3 edited and row 9 not, it is left out, since only row 9 counts. Ids are added
// to what out already holds, and those found before a failure stay in it.
int store_edited_ids(store& s, std::unordered_set<std::string>* out) {
    statement st = prepare(s.db(), READ_EDITED_IDS);
    if (!st) return -1;
    int step;
    while ((step = sqlite3_step(st.get())) == SQLITE_ROW) out->insert(column_text(st.get(), 0));
    return step == SQLITE_DONE ? 1 : -1;
}
