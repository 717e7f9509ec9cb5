#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "acquire/cache.h"
#include "acquire/item_record.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"
#include "util/clock.h"

namespace {

constexpr time_t T0 = 1700000000;
// The current time as the cache sees it. Tests assign it directly, and SetUp puts it back to T0 so
// that one test's ageing does not leak into the next.
time_t fake_now = T0;
time_t fake_clock() {
    return fake_now;
}

// A temp folder, a recording front end and a set clock; the cache is closed afterwards.
struct cache_fixture : ::testing::Test {
    temp_dir dir;
    recording_frontend front;
    void SetUp() override {
        fake_now = T0;
        clock_set_source(fake_clock);
        set_app_frontend(&front);
    }
    // Runs before the members are destroyed, so the database is closed while its folder still
    // exists, and the global front end pointer is cleared before front goes away.
    void TearDown() override {
        cache_close();
        set_app_frontend(nullptr);
        clock_set_source(nullptr);
    }
    std::string db_path() const { return dir.file("sql.db"); }
};

// Every field different, so a value bound at the wrong position shows.
item_record sample_record(const std::string& id) {
    item_record r;
    r.title = "t\xb1\xa6";  // GBK bytes are stored as they are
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
    // Stamped when the record is built, so a test that wants an old row builds it first and moves
    // fake_now afterwards.
    r.atTime = fake_now;
    return r;
}

// Reads one row through a separate connection, column by column name.
std::vector<std::string> read_row(const std::string& path, const std::string& columns,
                                  const std::string& id) {
    // The columns are pasted into the statement, so they may be expressions such as typeof(cid);
    // only the id is bound. Without a matching row the result is an empty vector, so indexing it
    // requires that the row exists. With several matches only the first is read.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string sql = "select " + columns + " from cache where num_id=?";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> values;
    if (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); i++) {
            const unsigned char* t = sqlite3_column_text(s, i);
            // SQLite converts numbers to text here, which lets all columns be compared as strings.
            // A NULL becomes "<null>" so that it cannot pass for an empty text.
            values.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return values;
}

int count_rows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from cache", -1, &s, nullptr);
    // Gives -1 when the count cannot be read. If the table is missing, prepare leaves the
    // statement null and stepping it returns an error instead of a row, so a broken file is never
    // mistaken for an empty cache with 0 rows.
    int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

TEST_F(cache_fixture, new_file_gets_the_table_and_every_value_lands_in_its_column) {
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    EXPECT_TRUE(front.boxes.empty());
    ASSERT_EQ(cache_insert_item(sample_record("123456789012")), 1);

    // The names are spelled out so that the check does not depend on the order of columns in the
    // table. The two typeof columns pin the storage class: cid is kept as text although the record
    // is given a number, and atTime as an integer.
    std::vector<std::string> row = read_row(
        db_path(),
        "title, cid, stuff_status, location_state, location_city, item_type, price, "
        "auction_increment, num, valid_thru, has_invoice, has_warranty, approve_status, "
        "has_showcase, description, cateProps, props_name, picture, prop_img, skuProps, "
        "inputPids, inputValues, propAlias, auto_fill, num_id, is_xinpin, foodparame, features, "
        "item_size, item_weight, wireless_desc, subtitle, atTime, picture2, description2, "
        "wireless_desc2, typeof(cid), typeof(atTime)",
        "123456789012");
    // Values that sample_record does not set are expected too: stuff_status, item_type and
    // approve_status are 1, while auction_increment, has_showcase, auto_fill and is_xinpin are 0.
    // The three rewritten texts start as empty strings, not as NULL.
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

TEST_F(cache_fixture, fresh_until_299_seconds_stale_from_300) {
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    ASSERT_EQ(cache_insert_item(sample_record("42")), 1);
    char title[61], price[19];
    long long at_time = 0;
    // Freshness ends before the purge does. At an age of 299 the row is fresh, at 300 it is stale
    // but lookup would still find it, and only from 301 does an open remove it.
    fake_now = T0 + 299;
    ASSERT_EQ(cache_lookup("42", title, sizeof title, price, sizeof price, &at_time), 1);
    EXPECT_STREQ(title, "t\xb1\xa6");
    EXPECT_STREQ(price, "12.50");
    EXPECT_EQ(at_time, T0);
    EXPECT_EQ(cache_is_fresh(at_time), 1);
    fake_now = T0 + 300;
    EXPECT_EQ(cache_is_fresh(at_time), 0);
    // An id that is not stored gives 0, which is distinct from the -1 returned when there is no
    // connection.
    EXPECT_EQ(cache_lookup("43", title, sizeof title, price, sizeof price, &at_time), 0);

    // The title is three bytes, a letter and one two-byte character. An area of 3 leaves room for
    // two bytes plus the terminator, which would split the character, so only the letter is
    // copied. The last argument shows that the time may be left out with a null pointer.
    char short_title[3];
    ASSERT_EQ(cache_lookup("42", short_title, sizeof short_title, price, sizeof price, nullptr), 1);
    EXPECT_STREQ(short_title, "t");  // cut at the area, never inside a GBK character
}

TEST_F(cache_fixture, purge_at_start_keeps_300_and_removes_301) {
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    ASSERT_EQ(cache_insert_item(sample_record("1")), 1);
    cache_close();
    // The purge compares strictly: a row exactly 300 seconds old stays, one second more and it
    // goes. Each check needs a close and a reopen.
    fake_now = T0 + 300;
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    EXPECT_EQ(count_rows(db_path()), 1);
    cache_close();
    fake_now = T0 + 301;
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    EXPECT_EQ(count_rows(db_path()), 0);
    EXPECT_TRUE(front.boxes.empty());
}

TEST_F(cache_fixture, delete_binds_the_id_and_removes_every_copy) {
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    ASSERT_EQ(cache_insert_item(sample_record("7")), 1);
    ASSERT_EQ(cache_insert_item(sample_record("7")), 1);
    ASSERT_EQ(cache_insert_item(sample_record("8")), 1);
    EXPECT_EQ(cache_delete_item("8' or '1'='1"), 1);  // a text, never part of the statement
    EXPECT_EQ(count_rows(db_path()), 3);
    EXPECT_EQ(cache_delete_item("7"), 1);
    EXPECT_EQ(count_rows(db_path()), 1);
}

// Callback for the export read: context must point to a vector of string rows. Each column is
// copied into a string, so the row outlives the call, and no column pointer may be null.
void collect_export(void* context, const char* const* columns) {
    auto* rows = static_cast<std::vector<std::vector<std::string>>*>(context);
    rows->emplace_back(columns, columns + CACHE_EXPORT_COLUMNS);
}

TEST_F(cache_fixture, package_reads_and_rewritten_texts) {
    ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    ASSERT_EQ(cache_insert_item(sample_record("11")), 1);
    ASSERT_EQ(cache_insert_item(sample_record("12")), 1);

    cache_sources sources;
    ASSERT_EQ(cache_read_sources("11", &sources), 1);
    EXPECT_EQ(sources.picture, "http://img/a.jpg;");
    EXPECT_EQ(sources.prop_img, "1627207:28320|http://img/p.jpg;");
    EXPECT_EQ(sources.description, "<p>desc</p>");
    EXPECT_EQ(sources.wireless_desc, "wireless");
    EXPECT_EQ(cache_read_sources("99", &sources), 0);

    // The rewritten texts go into columns of their own, beside the sources, which is why the
    // descriptions read afterwards are still the original ones.
    ASSERT_EQ(cache_store_rewritten("a.tbi:1:0:|;", "<p>new</p>", "new wireless", "12"), 1);
    std::string description, wireless;
    ASSERT_EQ(cache_read_descriptions("12", &description, &wireless), 1);
    EXPECT_EQ(description, "<p>desc</p>");  // the source stays

    std::vector<std::vector<std::string>> rows;
    // The unknown id 99 is skipped without an error and the result counts only the rows delivered.
    // Rows are recognised by the id in column 21, so the test does not rely on their order.
    EXPECT_EQ(cache_read_for_export({"12", "99", "11"}, collect_export, &rows), 2);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "t\xb1\xa6");
        if (row[21] == "12") {
            EXPECT_EQ(row[28], "a.tbi:1:0:|;");
            EXPECT_EQ(row[29], "<p>new</p>");
            EXPECT_EQ(row[30], "new wireless");
        } else {
            EXPECT_EQ(row[21], "11");
            EXPECT_EQ(row[28], "");
        }
    }
    EXPECT_EQ(read_row(db_path(), "atTime", "12")[0], std::to_string(T0));  // never updated
    EXPECT_EQ(cache_read_for_export({}, collect_export, &rows), 0);
}

TEST_F(cache_fixture, foreign_file_with_duplicate_ids) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table cache(id INTEGER PRIMARY KEY, title text, price text, "
                           "num_id text, atTime INTEGER, picture text, prop_img text, "
                           "description text, wireless_desc text);"
                           "insert into cache(title, price, num_id, atTime) values "
                           "('first', '1', '5', 1700000000), ('second', '2', '5', 1700000000);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    ASSERT_EQ(cache_open(dir.path.c_str()), 1);  // an existing file is trusted
    char title[61], price[19];
    long long at_time = 0;
    ASSERT_EQ(cache_lookup("5", title, sizeof title, price, sizeof price, &at_time), 1);
    EXPECT_STREQ(title, "first");
    cache_sources sources;
    EXPECT_EQ(cache_read_sources("5", &sources), 1);
    // This foreign table lacks most columns: inserting cannot prepare, nothing is stored.
    EXPECT_EQ(cache_insert_item(sample_record("6")), 0);
    EXPECT_EQ(count_rows(db_path()), 2);
}

TEST_F(cache_fixture, existing_file_that_is_no_database_goes_on_without_a_connection) {
    dir.write("sql.db", std::string(4096, 'x'));
    EXPECT_EQ(cache_open(dir.path.c_str()), 0);
    ASSERT_EQ(front.boxes.size(), 1u);
    const recorded_box& box = front.boxes[0];
    EXPECT_EQ(box.owner, box_owner::none);
    EXPECT_EQ(box.title, gbk("错误"));
    EXPECT_EQ(box.icon, box_icon::error);
    EXPECT_EQ(box.text, gbk("打开数据库时出错:\n\nfile is not a database"));
    EXPECT_TRUE(front.exit_codes.empty());

    char title[61], price[19];
    EXPECT_EQ(cache_lookup("1", title, sizeof title, price, sizeof price, nullptr), -1);
    EXPECT_EQ(cache_insert_item(sample_record("1")), 0);
    EXPECT_EQ(cache_delete_item("1"), 0);
    cache_sources sources;
    EXPECT_EQ(cache_read_sources("1", &sources), -1);
    EXPECT_EQ(cache_store_rewritten("", "", "", "1"), 0);
    EXPECT_EQ(cache_read_for_export({"1"}, collect_export, nullptr), -1);
    EXPECT_EQ(front.boxes.size(), 1u);  // shown once
}

TEST_F(cache_fixture, new_file_that_cannot_be_made_ends_the_program) {
    // SQLite creates a file but not its parent folders, so this open cannot succeed. The request
    // to exit is recorded with code -1 and the test keeps running.
    EXPECT_EQ(cache_open(dir.file("no/such/folder").c_str()), -1);
    ASSERT_EQ(front.boxes.size(), 1u);
    EXPECT_EQ(front.boxes[0].title, gbk("错误"));
    EXPECT_EQ(front.boxes[0].text.rfind(gbk("打开数据库时出错:\n\n"), 0), 0u);
    EXPECT_EQ(front.exit_codes, std::vector<int>{-1});
    EXPECT_EQ(cache_lookup("1", nullptr, 0, nullptr, 0, nullptr), -1);
}

// The result must not depend on someone being there to show the box: with a null front end the
// same failure still returns -1.
TEST_F(cache_fixture, no_front_end_still_fails_cleanly) {
    set_app_frontend(nullptr);
    EXPECT_EQ(cache_open(dir.file("missing").c_str()), -1);
}

}  // namespace
