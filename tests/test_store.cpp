/*
 * Exercises the item cache, an SQLite file named sql.db, through the store's own functions and
 * checks what reached the file, often through separate SQLite connections. Most tests share a
 * fixture with a temp folder, one store object and a clock that moves only when a test assigns it.
 * Purging happens inside open, so the tests of ageing store rows, close, move the clock and open
 * again, which also stands for a program restart. Rows come from one sample record, or from raw
 * SQL where a test needs a state that the store's insert would not leave behind. Later tests cover
 * files that are damaged or foreign, a held write lock and two processes on one file.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "model/item_record.h"
#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/package_sources.h"
#include "store/store.h"
#include "store/store_columns.h"
#include "support/bounded_wait.h"
#include "support/export_fixture.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "util/clock.h"

namespace {

// Ages in the tests are offsets from this second: a row stored at T0 is 299 seconds old when the
// clock reads T0 + 299.
constexpr time_t T0 = 1700000000;
// Set before sample_record it chooses the row's atTime; moved afterwards it makes the stored row
// older.
time_t fake_now = T0;
// Reads the global at each call, so an assignment in the middle of a test takes effect at the next
// reading.
time_t fake_clock() {
    return fake_now;
}

// A temp folder and a set clock; the store is closed afterwards.
struct store_fixture : ::testing::Test {
    temp_dir dir;
    store the_store;
    // The time is reset because an earlier test in the same process may have left it at T0 + 300
    // or later.
    void SetUp() override {
        fake_now = T0;
        clock_set_source(fake_clock);
    }
    // Runs even when an ASSERT has ended the test early, so the connection is closed and the fake
    // clock does not stay installed for other tests. Some tests have already closed the store or
    // never opened it, so close has to accept both.
    void TearDown() override {
        the_store.close();
        clock_set_source(nullptr);
    }
    std::string db_path() const { return dir.file("sql.db"); }
};

// Every field different, so a value bound at the wrong position shows.
item_record sample_record(const std::string& id) {
    item_record r;
    r.title = "t\xb1\xa6";  // GBK bytes are stored as they are
    // A number here but text in the table; the first test checks typeof(cid) to hold that.
    r.cid = 50010850;
    r.location_state = "state";
    r.location_city = "city";
    r.price = "12.50";
    r.num = 77;
    r.valid_thru = 14;
    r.has_invoice = 1;
    r.has_warranty = 0;
    r.description = "<p>desc</p>";
    r.cateProps = "20000:1;";
    r.props_name = "20000:1:brand:x;";
    r.picture = "http://img/a.jpg;";
    r.prop_img = "1627207:28320|http://img/p.jpg;";
    r.skuProps = "12.50:3::1627207:28320;";
    r.inputPids = "13021751";
    r.inputValues = "value";
    r.propAlias = "alias";
    r.num_id = id;
    r.foodparame = "contact:x;";
    r.features = "features";
    r.item_size = "size";
    r.item_weight = "weight";
    r.wireless_desc = "wireless";
    r.subtitle = "sell point";
    // Taken when the record is built, not when it is stored, so the clock must be set before this
    // function is called.
    r.atTime = fake_now;
    return r;
}

// Reads one row through a separate connection, column by column name.
std::vector<std::string> read_row(const std::string& path, const std::string& columns,
                                  const std::string& id) {
    // Gives an empty vector when no row has the id, and one row only when several do, so tests
    // that care about duplicates count the rows as well.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string sql = "select " + columns + " from cache where num_id=?";
    // A misspelt or missing column fails here. EXPECT rather than ASSERT, since ASSERT needs a
    // function that returns void; the calls below still run and release the handles.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> values;
    if (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); i++) {
            const unsigned char* t = sqlite3_column_text(s, i);
            // NULL gets a text of its own, so an expected "" proves that the column holds an empty
            // text and not NULL.
            values.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return values;
}

// Runs SQL on the file through a connection of its own; "" or SQLite's message.
std::string exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "failed";
        // Still null when the statement succeeded, which sqlite3_free accepts.
        sqlite3_free(message);
    } else {
        error = "cannot open";
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return error;
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the bytes are written out before the caller goes on.
void put_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives -1 when the count cannot be read. Without a cache table the prepare leaves the statement
// null, the step then returns an error instead of a row, and a missing table is not mistaken for
// an empty one.
int count_rows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from cache", -1, &s, nullptr);
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST_F(store_fixture, new_file_gets_the_table_and_every_value_lands_in_its_column) {
    std::string failure;
    ASSERT_EQ(the_store.open(dir.path, &failure), 1);
    EXPECT_EQ(failure, "");
    ASSERT_EQ(store_insert_item(the_store, sample_record("123456789012")), 1);

    std::vector<std::string> row = read_row(
        db_path(),
        "title, cid, stuff_status, location_state, location_city, item_type, price, "
        "auction_increment, num, valid_thru, has_invoice, has_warranty, approve_status, "
        "has_showcase, description, cateProps, props_name, picture, prop_img, skuProps, "
        "inputPids, inputValues, propAlias, auto_fill, num_id, is_xinpin, foodparame, features, "
        "item_size, item_weight, wireless_desc, subtitle, atTime, picture2, description2, "
        "wireless_desc2, typeof(cid), typeof(atTime)",
        "123456789012");
    // In the order of the select list above. Values such as stuff_status "1" and auction_increment
    // "0" are not set by sample_record, while the last two entries pin the storage types: cid is
    // kept as text and atTime as an integer.
    std::vector<std::string> expected = {"t\xb1\xa6",
                                         "50010850",
                                         "1",
                                         "state",
                                         "city",
                                         "1",
                                         "12.50",
                                         "0",
                                         "77",
                                         "14",
                                         "1",
                                         "0",
                                         "1",
                                         "0",
                                         "<p>desc</p>",
                                         "20000:1;",
                                         "20000:1:brand:x;",
                                         "http://img/a.jpg;",
                                         "1627207:28320|http://img/p.jpg;",
                                         "12.50:3::1627207:28320;",
                                         "13021751",
                                         "value",
                                         "alias",
                                         "0",
                                         "123456789012",
                                         "0",
                                         "contact:x;",
                                         "features",
                                         "size",
                                         "weight",
                                         "wireless",
                                         "sell point",
                                         std::to_string(T0),
                                         "",
                                         "",
                                         "",
                                         "text",
                                         "integer"};
    EXPECT_EQ(row, expected);
}

// The table a new file gets is the one every version made: older folders open unchanged.
TEST(store_columns, the_table_is_made_as_it_always_was) {
    // Compared as text, so a changed type, a moved column or even different spacing fails the
    // test.
    EXPECT_EQ(store_create_statement(),
              "create table cache(id INTEGER PRIMARY KEY, title text, cid text, stuff_status text, "
              "location_state text, location_city text, item_type text, price text, "
              "auction_increment text, num text, valid_thru text, has_invoice text, has_warranty "
              "text, approve_status text, has_showcase text, description text, cateProps text, "
              "props_name text, picture text, prop_img text, skuProps text, inputPids text, "
              "inputValues text, propAlias text, auto_fill text, num_id text, is_xinpin text, "
              "foodparame text, features text, item_size text, item_weight text, wireless_desc "
              "text, subtitle text, atTime INTEGER, picture2 text, description2 text, "
              "wireless_desc2 text)");
}

TEST_F(store_fixture, fresh_until_299_seconds_stale_from_300) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("42")), 1);
    std::string title, price;
    long long at_time = 0;
    fake_now = T0 + 299;
    // Lookup reports the row and its time whatever its age; judging the age is left to
    // store_is_fresh, which the caller runs on the returned time.
    ASSERT_EQ(store_lookup(the_store, "42", &title, &price, &at_time), 1);
    EXPECT_EQ(title, "t\xb1\xa6");
    EXPECT_EQ(price, "12.50");
    EXPECT_EQ(at_time, T0);
    EXPECT_EQ(store_is_fresh(at_time), 1);
    fake_now = T0 + 300;
    EXPECT_EQ(store_is_fresh(at_time), 0);
    // An id without a row gives 0, which differs from the -1 that lookup gives when there is no
    // connection.
    EXPECT_EQ(store_lookup(the_store, "43", &title, &price, &at_time), 0);
}

// The purge limit lies one second beyond the freshness limit: a row aged exactly 300 seconds is
// already stale for store_is_fresh but survives the purge, and at 301 it is removed.
TEST_F(store_fixture, purge_at_start_keeps_300_and_removes_301) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("1")), 1);
    the_store.close();
    fake_now = T0 + 300;
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    EXPECT_EQ(count_rows(db_path()), 1);
    the_store.close();
    fake_now = T0 + 301;
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    EXPECT_EQ(count_rows(db_path()), 0);
}

TEST_F(store_fixture, the_kept_list_survives_a_restart_in_its_order_and_last_writer_wins) {
    std::vector<kept_item> list;
    // Ids run down from 5000 to 4001 while the list runs up, so reading the rows back sorted by id
    // would not give this order.
    for (int i = 0; i < 1000; i++)
        list.push_back({std::to_string(5000 - i), "title \xb1\xa6 " + std::to_string(i),
                        std::to_string(i) + ".50"});
    std::vector<kept_item> read;
    EXPECT_EQ(store_list_load(the_store, &read), 0);  // no connection
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    // A file that has never had a list saved loads successfully as an empty one, unlike the 0
    // returned without a connection.
    ASSERT_EQ(store_list_load(the_store, &read), 1);
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(store_list_save(the_store, list), 1);
    the_store.close();

    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);  // a restart
    ASSERT_EQ(store_list_load(the_store, &read), 1);
    ASSERT_EQ(read.size(), list.size());
    for (size_t i = 0; i < list.size(); i++) {
        EXPECT_EQ(read[i].id, list[i].id);
        EXPECT_EQ(read[i].title, list[i].title);
        EXPECT_EQ(read[i].price, list[i].price);
    }
    // A shorter list written later replaces it whole.
    ASSERT_EQ(store_list_save(the_store, {list[7], list[3]}), 1);
    ASSERT_EQ(store_list_load(the_store, &read), 1);
    // The vector still held 1000 entries before this load, so loading replaces its content instead
    // of appending to it.
    ASSERT_EQ(read.size(), 2u);
    // Ids 4993 and 4997: the order is the one passed to the save, not the one they had in the
    // longer list.
    EXPECT_EQ(read[0].id, list[7].id);
    EXPECT_EQ(read[1].id, list[3].id);
}

TEST_F(store_fixture, the_purge_at_start_spares_the_rows_of_kept_items) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    for (const char* id : {"1", "2", "3"})
        ASSERT_EQ(store_insert_item(the_store, sample_record(id)), 1);
    // Only "2" is listed. All three rows have the same age, so the list alone decides which of
    // them outlives the next open.
    ASSERT_EQ(store_list_save(the_store, {{"2", "t", "1"}}), 1);
    the_store.close();
    fake_now = T0 + 301;
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    EXPECT_EQ(count_rows(db_path()), 1);
    std::string title, price;
    long long at_time = 0;
    ASSERT_EQ(store_lookup(the_store, "2", &title, &price, &at_time), 1);
    EXPECT_EQ(store_is_fresh(at_time), 0);  // kept, but not fresh: adding it again fetches it
    // Saving an empty list is a valid write that clears the kept items. The clock stays at T0 +
    // 301, so the row is removed by the next open only because it is no longer listed.
    ASSERT_EQ(store_list_save(the_store, {}), 1);
    the_store.close();
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);  // no longer listed: purged
    EXPECT_EQ(count_rows(db_path()), 0);
}

TEST_F(store_fixture, delete_binds_the_id_and_removes_every_copy) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("7")), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("8")), 1);
    // Raw SQL makes the second row for "7", because store_insert_item would have replaced the
    // first one.
    ASSERT_EQ(exec(db_path(), "insert into cache(num_id, title) values ('7', 'copy')"), "");
    EXPECT_EQ(store_delete_item(the_store, "8' or '1'='1"),
              1);  // a text, never part of the statement
    // Both rows of "7" and the one of "8" remain. The delete above still returned 1, so 1 means
    // that the statement ran, not that a row was removed.
    EXPECT_EQ(count_rows(db_path()), 3);
    EXPECT_EQ(store_delete_item(the_store, "7"), 1);
    EXPECT_EQ(count_rows(db_path()), 1);
}

TEST_F(store_fixture, storing_an_item_replaces_its_older_row) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    item_record first = sample_record("7");
    ASSERT_EQ(store_insert_item(the_store, first), 1);
    item_record second = sample_record("7");
    second.title = "second";
    ASSERT_EQ(store_insert_item(the_store, second), 1);
    // The count matters as much as the title below, since read_row would not show a second row
    // with the same id.
    EXPECT_EQ(count_rows(db_path()), 1);
    EXPECT_EQ(read_row(db_path(), "title", "7"), std::vector<std::string>{"second"});
}

TEST_F(store_fixture, package_rows_keep_their_captions_also_in_a_table_made_before_them) {
    // The texts are chosen to break simple storage: empty entries at the ends, a tab and a line
    // break that a separator could clash with, and a zero byte in the middle. The explicit length
    // 3 keeps that byte, which would otherwise end the string after "x".
    const package_source row{"/p/shop",
                             "/p/shop.csv",
                             {"title", "note", ""},
                             {"", "备注", ""},
                             {"t", "a\tb\nc", std::string("x\0y", 3)}};
    for (const bool old_table : {false, true}) {
        SCOPED_TRACE(old_table);
        // A new folder for each pass, so the table made by one pass cannot be found by the next.
        temp_dir place;
        ASSERT_EQ(the_store.open(place.path.c_str()), 1);
        // The create statement can succeed only because open does not make package_source itself.
        if (old_table) {
            // As the table was made before captions were kept, with a row stored then.
            ASSERT_EQ(sqlite3_exec(the_store.db(),
                                   "create table package_source(num_id text primary key, "
                                   "cache_rowid integer, folder text, package text, keys blob, "
                                   "fields blob)",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(store_insert_item(the_store, sample_record("8")), 1);
            // Each text is preceded by its length: '5:title' is one key of five bytes and '3:old'
            // one field of three. The subselect ties the row to the cache row stored just before,
            // which has the highest rowid.
            ASSERT_EQ(sqlite3_exec(the_store.db(),
                                   "insert into package_source values('8', (select max(rowid) "
                                   "from cache), '/old', '/old.csv', '5:title', '3:old')",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            package_source before;
            // Read before any package insert has touched the old table, so the reader must cope
            // with a table that has no captions column and leave the captions empty.
            ASSERT_EQ(store_read_package_source(the_store, "8", &before), 1);
            EXPECT_EQ(before.fields, std::vector<std::string>{"old"});
            EXPECT_TRUE(before.captions.empty());
        }
        const item_record record = sample_record("9");
        // The two lists run in parallel, the first record going with the first source, and hold
        // pointers to objects that stay alive here through the call. In the old-table pass the
        // captions must find a place in a table that was made without one.
        ASSERT_EQ(store_insert_package_items(the_store, {&record}, {&row}), 1);
        package_source back;
        ASSERT_EQ(store_read_package_source(the_store, "9", &back), 1);
        EXPECT_EQ(back.keys, row.keys);
        EXPECT_EQ(back.captions, row.captions);
        EXPECT_EQ(back.fields, row.fields);
        EXPECT_EQ(back.folder, row.folder);
        // Closed while the folder still exists, because place is destroyed at the end of each pass
        // but the store lives on into the next.
        the_store.close();
    }
}

TEST_F(store_fixture, an_item_is_read_whole_and_its_rewritten_texts_written_beside_it) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("11")), 1);
    ASSERT_EQ(store_insert_item(the_store, sample_record("12")), 1);

    // The fields come back as text, including those that were numbers in the record, such as num
    // and atTime.
    stored_item item;
    ASSERT_EQ(store_read_item(the_store, "11", &item), 1);
    EXPECT_EQ(item.title, "t\xb1\xa6");
    EXPECT_EQ(item.cid, "50010850");
    EXPECT_EQ(item.num, "77");
    EXPECT_EQ(item.picture, "http://img/a.jpg;");
    EXPECT_EQ(item.prop_img, "1627207:28320|http://img/p.jpg;");
    EXPECT_EQ(item.description, "<p>desc</p>");
    EXPECT_EQ(item.wireless_desc, "wireless");
    EXPECT_EQ(item.atTime, std::to_string(T0));
    EXPECT_EQ(item.picture2, "");
    EXPECT_EQ(store_read_item(the_store, "99", &item), 0);

    // One call writes several items. They are given in the opposite order to their insertion and
    // with different texts, so a text written to the wrong id would show below.
    ASSERT_EQ(
        store_write_rewritten(the_store, {{"12", "a.tbi:1:0:|;", "<p>new</p>", "new wireless"},
                                          {"11", "b.tbi:1:0:|;", "", ""}}),
        1);
    ASSERT_EQ(store_read_item(the_store, "12", &item), 1);
    EXPECT_EQ(item.description, "<p>desc</p>");  // the source stays
    EXPECT_EQ(item.picture2, "a.tbi:1:0:|;");
    EXPECT_EQ(item.description2, "<p>new</p>");
    EXPECT_EQ(item.wireless_desc2, "new wireless");
    ASSERT_EQ(store_read_item(the_store, "11", &item), 1);
    EXPECT_EQ(item.picture2, "b.tbi:1:0:|;");
    EXPECT_EQ(read_row(db_path(), "atTime", "12")[0], std::to_string(T0));  // never updated
}

TEST_F(store_fixture, duplicate_rows_of_an_older_cache_read_as_the_newest) {
    // Opened and closed only to have the table made, so that the raw insert below has something to
    // fill.
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    the_store.close();
    // Both rows carry the same atTime, so the newest is settled by their order in the table and
    // not by time. That time equals T0, which keeps the next open from purging them.
    ASSERT_EQ(exec(db_path(),
                   "insert into cache(title, price, num_id, atTime, picture) values "
                   "('first', '1', '5', 1700000000, 'a;'), ('second', '2', '5', 1700000000, "
                   "'b;')"),
              "");
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    std::string title, price;
    long long at_time = 0;
    ASSERT_EQ(store_lookup(the_store, "5", &title, &price, &at_time), 1);
    EXPECT_EQ(title, "second");
    stored_item item;
    ASSERT_EQ(store_read_item(the_store, "5", &item), 1);
    EXPECT_EQ(item.picture, "b;");
    EXPECT_EQ(item.title, "second");
    // The rewritten texts land in every row of the id, so the newest has them too.
    ASSERT_EQ(store_write_rewritten(the_store, {{"5", "p;", "d", "w"}}), 1);
    ASSERT_EQ(store_read_item(the_store, "5", &item), 1);
    EXPECT_EQ(item.picture2, "p;");
    // An edit lands in the row every reader takes, and the edit dialog reads it back from there.
    std::string error;
    ASSERT_EQ(store_write_edit(the_store, "5", "edited", "3.00", "4", "", &error), 1) << error;
    ASSERT_EQ(store_read_item(the_store, "5", &item), 1);
    EXPECT_EQ(item.title, "edited");
    EXPECT_EQ(item.price, "3.00");
    // The edit dialog's view of the row also carries the edited mark, which store_item_edited and
    // store_edited_ids report in their own ways below.
    edit_row row;
    ASSERT_EQ(store_read_edit_row(the_store, "5", &row), 1);
    EXPECT_EQ(row.title, "edited");
    EXPECT_TRUE(row.edited);
    EXPECT_EQ(store_item_edited(the_store, "5"), 1);
    EXPECT_EQ(cache_query(dir.path, "select title from cache where num_id='5' order by rowid"),
              "first");                      // the older row is left as it was
    store_prepare_package_items(the_store);  // the index the import reads the edited ids by
    std::unordered_set<std::string> edited;
    ASSERT_EQ(store_edited_ids(the_store, &edited), 1);
    EXPECT_EQ(edited, (std::unordered_set<std::string>{"5"}));
    // Loaded again, the id's rows are replaced by one that is not edited.
    ASSERT_EQ(store_insert_item(the_store, sample_record("5")), 1);
    edited.clear();
    ASSERT_EQ(store_edited_ids(the_store, &edited), 1);
    EXPECT_TRUE(edited.empty());
}

// The names of the folder's files that begin with "sql.db.broken-".
std::vector<std::string> broken_files(const std::string& dir) {
    std::vector<std::string> names;
    // The iterator promises no order, so a caller that needs a certain name has to pick it out
    // itself.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (name.rfind("sql.db.broken-", 0) == 0) names.push_back(name);
    }
    return names;
}

// One starting state of sql.db. The make step writes it to the given path, and moved_aside tells
// whether open must keep that file under another name or may simply fill it in.
struct recovery_case {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool moved_aside;
};

TEST_F(store_fixture, a_cache_without_our_table_is_made_new_or_moved_aside) {
    // ASSERT leaves only the function it stands in, which must return void. A failed setup
    // therefore ends the inner lambda and is recorded, but the test goes on with the case.
    auto with_sql = [](const char* sql) {
        return [sql](const std::string& path) { ASSERT_EQ(exec(path, sql), ""); };
    };
    // The rule behind the flags: a file that holds no tables has nothing to lose and gets the
    // table in place, while one with foreign tables, a cache table of another shape or unreadable
    // bytes is kept aside and replaced.
    const recovery_case cases[] = {
        {"0-byte file (a full disk at the first start)",
         [](const std::string& path) { put_text(path, ""); }, false},
        {"database without tables", with_sql("pragma user_version = 7"), false},
        {"database of something else", with_sql("create table notes(body text)"), true},
        {"cache table of another shape",
         with_sql("create table cache(id INTEGER PRIMARY KEY, title text, num_id text)"), true},
        {"not a database", [](const std::string& path) { put_text(path, std::string(4096, 'x')); },
         true},
    };
    for (const recovery_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir folder;
        const std::string path = folder.file("sql.db");
        c.make(path);
        // Taken before open, to prove later that the moved file is the old one byte for byte.
        const std::string before = file_bytes(path);
        put_text(path + "-journal", "a journal of the old file");
        std::string note;

        ASSERT_EQ(the_store.open(folder.path.c_str(), nullptr, &note), 1);

        // Storing an item shows that the table now has the columns the store writes, not merely
        // that open returned 1.
        ASSERT_EQ(store_insert_item(the_store, sample_record("9")), 1);
        EXPECT_EQ(count_rows(path), 1);
        const std::vector<std::string> moved = broken_files(folder.path);
        // The old journal is never played back into the new file: moved with its file, or
        // already dropped by SQLite as no journal of it.
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
        if (c.moved_aside) {
            ASSERT_FALSE(moved.empty());
            // The journal may have been moved under the same prefix too. A name that merely adds
            // to another sorts after it, so the smallest is the database file itself.
            const std::string name = *std::min_element(moved.begin(), moved.end());
            EXPECT_TRUE(std::regex_match(name, std::regex("sql\\.db\\.broken-\\d{8}-\\d{6}")))
                << name;
            EXPECT_EQ(file_bytes(folder.file(name)), before);
            // The note has to give the full new path, so that whoever reads it can find the old
            // data.
            EXPECT_NE(note.find(folder.file(name)), std::string::npos) << note;
        } else {
            EXPECT_TRUE(moved.empty());
            EXPECT_EQ(note, "");
        }
        the_store.close();
    }
}

TEST_F(store_fixture, an_existing_file_that_cannot_be_read_is_left_alone) {
    // A folder cannot be opened as a database even by root, whom permission bits would not stop.
    ASSERT_EQ(mkdir(db_path().c_str(), 0755), 0);  // a folder in the file's place
    std::string failure;
    // Three results are told apart: 1 for an open store, 0 here for an existing file that cannot
    // be used, and -1 in the last test for a new file that cannot be made.
    EXPECT_EQ(the_store.open(dir.path.c_str(), &failure), 0);
    EXPECT_EQ(failure.rfind("打开数据库时出错:\n\n", 0), 0u) << failure;
    EXPECT_TRUE(broken_files(dir.path).empty());

    std::string title, price;
    // Without a connection the reads give -1, so a caller does not take the failure for an unknown
    // id, which gives 0; the writes give 0.
    EXPECT_EQ(store_lookup(the_store, "1", &title, &price, nullptr), -1);
    EXPECT_EQ(store_insert_item(the_store, sample_record("1")), 0);
    EXPECT_EQ(store_delete_item(the_store, "1"), 0);
    stored_item item;
    EXPECT_EQ(store_read_item(the_store, "1", &item), -1);
    EXPECT_EQ(store_write_rewritten(the_store, {{"1", "", "", ""}}), 0);
}

TEST_F(store_fixture, a_second_connection_holding_the_write_lock_is_waited_for) {
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &other), SQLITE_OK);
    // "begin immediate" takes the write lock at once, where a plain begin would wait for the first
    // write.
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // Lets go of the lock after 200 ms. The insert on the main thread normally starts well before
    // that, so it succeeds by waiting and not by failing at the first busy answer.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    // The result is only kept here and checked after the join: an ASSERT that returned with the
    // thread still joinable would end the whole program.
    const int stored = store_insert_item(the_store, sample_record("3"));
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(count_rows(db_path()), 1);
}

TEST_F(store_fixture, two_programs_storing_the_same_items_leave_one_row_each) {
    constexpr int ROUNDS = 15, ITEMS = 10;
    // Reports by return code because it also runs in the child process, whose gtest failures would
    // not reach the parent: 1 when open fails, 2 when a store fails, 0 when all went well.
    auto store_all = [this] {
        if (the_store.open(dir.path.c_str()) != 1) return 1;
        for (int round = 0; round < ROUNDS; round++)
            for (int item = 0; item < ITEMS; item++)
                if (store_insert_item(the_store, sample_record(std::to_string(item))) != 1)
                    return 2;
        the_store.close();
        return 0;
    };
    ASSERT_EQ(the_store.open(dir.path.c_str()), 1);  // made before the two start
    // An SQLite connection must not be carried across a fork, so each process opens its own inside
    // store_all.
    the_store.close();
    // Empties the output buffers, so the child cannot print the parent's pending text a second
    // time.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Leaves without running destructors, TearDown or the remaining tests, which belong to the
        // parent.
        _exit(store_all());
    }
    // The parent runs the same loop beside the child. Together they store 300 times over ten ids,
    // so replacing a row must hold between processes for the final count to be 10.
    const int mine = store_all();
    const int status = wait_child(child, "the second program storing the items", TEST_WAIT_MS);

    EXPECT_EQ(mine, 0);
    // The exit code below has a meaning only if the child ended by exiting and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(count_rows(db_path()), ITEMS);
}

TEST_F(store_fixture, a_new_file_that_cannot_be_made_is_a_failure_the_program_cannot_pass) {
    std::string failure;
    // No part of this path below the temp folder exists, so there is neither an old file to
    // protect nor a place for a new one.
    EXPECT_EQ(the_store.open(dir.file("no/such/folder"), &failure), -1);
    EXPECT_EQ(failure.rfind("打开数据库时出错:\n\n", 0), 0u) << failure;
    std::string title, price;
    EXPECT_EQ(store_lookup(the_store, "1", &title, &price, nullptr), -1);
}

}  // namespace
