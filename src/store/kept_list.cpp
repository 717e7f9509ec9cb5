/*
 * Saves the list by deleting all its rows and inserting the given ones numbered from 0, then loads
 * it ordered by that number, so an item listed twice keeps both places.
 */
#include "store/kept_list.h"

#include "store/statement.h"
#include "store/store.h"

namespace {

const char* const LIST_INSERT_STATEMENT =
    "insert into item_list(position, num_id, title, price) values(?, ?, ?, ?)";
const char* const LIST_SELECT_STATEMENT =
    "select num_id, title, price from item_list order by position";

}  // namespace

int store_list_save(store& s, const std::vector<kept_item>& rows) {
    statement insert = prepare(s.db(), LIST_INSERT_STATEMENT);
    // No transaction is open yet, so returning needs no rollback; with a connection, null means
    // the SQL did not prepare, as when item_list is missing.
    if (!insert) return s.db() ? -1 : 0;
    sqlite3* db = sqlite3_db_handle(insert.get());
    // One transaction: another program reads the old list or the new one, never a part.
    if (!exec(db, "begin immediate")) return -1;
    bool done = exec(db, "delete from item_list");
    for (size_t i = 0; done && i < rows.size(); i++) {
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert.get());
        sqlite3_bind_int64(insert.get(), 1, static_cast<long long>(i));
        bind_text(insert.get(), 2, rows[i].id);
        bind_text(insert.get(), 3, rows[i].title);
        bind_text(insert.get(), 4, rows[i].price);
        done = sqlite3_step(insert.get()) == SQLITE_DONE;
    }
    // A commit that fails on a lock leaves the transaction open, so it needs the rollback too.
    if (done && exec(db, "commit")) return 1;
    (void)exec(db, "rollback");
    return -1;
}

int store_list_load(store& s, std::vector<kept_item>* rows) {
    rows->clear();
    statement select = prepare(s.db(), LIST_SELECT_STATEMENT);
    if (!select) return s.db() ? -1 : 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        rows->push_back({column_text(select.get(), 0), column_text(select.get(), 1),
                         column_text(select.get(), 2)});
        // Leaves step at SQLITE_ROW, so the check below the loop takes this as a failure and drops
        // the partial list.
        if (read_failed(select.get())) break;
    }
    if (step == SQLITE_DONE) return 1;
    rows->clear();
    return -1;
}
