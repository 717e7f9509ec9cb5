// The cache under allocation failures, the way SQLite is tested itself: the Nth allocation of
// SQLite fails, for N = 1, 2, ... until the operation completes with none failing. Each failed
// attempt must be reported, and what the cache held before must still be there, whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "common/shared_state.h"
#include "model/export_options.h"
#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/package_sources.h"
#include "store/store.h"
#include "store/store_columns.h"
#include "support/closed_port.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "util/clock.h"
#include "util/containers.h"
#include "workspace/workspace.h"

namespace {

// SQLite's own allocator, and the one that fails the allocation numbered `fail_at` (0: none).
sqlite3_mem_methods library_methods;
long allocations = 0;
long fail_at = 0;
bool failed = false;

bool fail_now() {
    if (fail_at == 0 || ++allocations != fail_at) return false;
    failed = true;
    return true;
}
void* failing_malloc(int size) {
    return fail_now() ? nullptr : library_methods.xMalloc(size);
}
void* failing_realloc(void* old, int size) {
    return fail_now() ? nullptr : library_methods.xRealloc(old, size);
}

// Installed before SQLite starts, as its configuration must be.
const bool installed = [] {
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &library_methods);
    sqlite3_mem_methods methods = library_methods;
    methods.xMalloc = failing_malloc;
    methods.xRealloc = failing_realloc;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}();

void arm(long n) {
    allocations = 0;
    fail_at = n;
    failed = false;
}
void disarm() {
    fail_at = 0;
}

// More attempts than any of the operations below allocates.
constexpr long MAX_ATTEMPTS = 2000;

// The clock of the tests: the rows below are stamped against it.
constexpr time_t NOW = 1700000000;
time_t fixed_now() {
    return NOW;
}

item_record record_of(const std::string& id, const std::string& text, long long at = NOW) {
    item_record r;
    r.atTime = at;
    r.title = text + " title";
    r.price = "1.00";
    r.num_id = id;
    r.description = text + " description";
    r.picture2 = text + " picture";
    r.description2 = text + " description2";
    r.picture = text + " picture list";
    r.prop_img = text + " prop img";
    r.description = text + " description";
    r.wireless_desc = text + " wireless desc";
    r.wireless_desc2 = text + " wireless";
    r.skuProps = text + " sku";
    return r;
}

// The store of these tests, one per test program as the program has one.
store& faults_store() {
    static store the_store;
    return the_store;
}

using rows = std::vector<std::vector<std::string>>;

// Every column of each id's row (ids without one left out); -1 with nothing when a read failed.
int read_rows(const std::vector<std::string>& ids, rows* out) {
    out->clear();
    for (const std::string& id : ids) {
        stored_item item;
        const int read = store_read_item(faults_store(), id.c_str(), &item);
        if (read < 0) {
            out->clear();
            return -1;
        }
        if (read == 0) continue;
        std::vector<std::string> columns;
        for (const store_column& column : STORE_COLUMNS) columns.push_back(item.*column.stored);
        out->push_back(columns);
    }
    return static_cast<int>(out->size());
}

struct cache_faults : ::testing::Test {
    temp_dir dir;
    recording_ports front;
    void SetUp() override {
        ASSERT_TRUE(installed);
        clock_set_source(fixed_now);
        ASSERT_EQ(faults_store().open(dir.path.c_str()), 1);
    }
    void TearDown() override {
        disarm();
        faults_store().close();
        clock_set_source(nullptr);
    }
};

// Runs `attempt` with SQLite's Nth allocation failing, for N = 1, 2, ... until an attempt
// completes with none failing; `check` is given each attempt's result and whether an allocation
// failed in it. The last attempt must have succeeded (`succeeded` of its result).
// `before` (when given) sets the scene again before each attempt, with nothing failing.
void each_allocation_failing(const std::function<int()>& attempt,
                             const std::function<void(int result, bool hit)>& check,
                             const std::function<bool(int result)>& succeeded,
                             const std::function<void()>& before = {}) {
    for (long n = 1; n <= MAX_ATTEMPTS; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (before) before();
        arm(n);
        const int result = attempt();
        const bool hit = failed;
        disarm();
        check(result, hit);
        if (!hit) {
            EXPECT_TRUE(succeeded(result)) << "result " << result;
            return;
        }
    }
    ADD_FAILURE() << "no attempt completed";
}

bool is_one(int result) {
    return result == 1;
}

std::vector<std::string> broken_files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".broken-") != std::string::npos) names.push_back(name);
    }
    return names;
}

using list = std::vector<kept_item>;

std::vector<std::vector<std::string>> texts_of(const list& items) {
    std::vector<std::vector<std::string>> out;
    for (const kept_item& item : items) out.push_back({item.id, item.title, item.price});
    return out;
}

std::vector<std::vector<std::string>> kept_list() {
    list items;
    EXPECT_EQ(store_list_load(faults_store(), &items), 1);
    return texts_of(items);
}

// Runs SQL on the database with a connection of its own (no allocation failing).
void run_sql(const std::string& dir, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/sql.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

std::string title_of(const char* id) {
    std::string title, price;
    long long at = 0;
    return store_lookup(faults_store(), id, &title, &price, &at) == 1 ? title : "-";
}

TEST_F(cache_faults, a_store_that_cannot_allocate_leaves_the_older_row) {
    ASSERT_EQ(store_insert_item(faults_store(), record_of("7", "old")), 1);
    rows before;
    ASSERT_EQ(read_rows({"7"}, &before), 1);

    bool stored = false;
    for (long n = 1; n <= MAX_ATTEMPTS && !stored; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        arm(n);
        const int result = store_insert_item(faults_store(), record_of("7", "new"));
        const bool hit = failed;
        disarm();
        rows now;
        ASSERT_EQ(read_rows({"7"}, &now), 1);
        if (result == 1) {
            rows expected;
            ASSERT_EQ(store_insert_item(faults_store(), record_of("7", "new")), 1);
            ASSERT_EQ(read_rows({"7"}, &expected), 1);
            EXPECT_EQ(now, expected);
            stored = !hit;
        } else {
            EXPECT_TRUE(hit);
            EXPECT_EQ(now, before);
        }
    }
    EXPECT_TRUE(stored);
}

TEST_F(cache_faults, an_export_read_that_cannot_allocate_fails_instead_of_losing_rows) {
    const std::vector<std::string> ids = {"1", "2", "3"};
    for (const std::string& id : ids)
        ASSERT_EQ(store_insert_item(faults_store(), record_of(id, "item " + id)), 1);
    rows expected;
    ASSERT_EQ(read_rows(ids, &expected), 3);

    bool complete = false;
    for (long n = 1; n <= MAX_ATTEMPTS && !complete; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        arm(n);
        rows got;
        const int result = read_rows(ids, &got);
        const bool hit = failed;
        disarm();
        if (result == -1) {
            EXPECT_TRUE(hit);
            continue;
        }
        // A read that does not fail has every row, each with its own values.
        EXPECT_EQ(result, 3);
        EXPECT_EQ(got, expected);
        complete = !hit;
    }
    EXPECT_TRUE(complete);
}

// Opening a cache of an older version (no list table yet) or a new file: an attempt that cannot
// allocate is reported (no connection, or a failure the program cannot pass for a new file), never
// moves the user's file aside as foreign, and leaves its rows for the next start.
TEST_F(cache_faults, an_open_that_cannot_allocate_is_reported_and_moves_nothing_aside) {
    ASSERT_EQ(store_insert_item(faults_store(), record_of("7", "old")), 1);
    faults_store().close();
    for (const bool older_file : {true, false}) {
        SCOPED_TRACE(older_file ? "older file" : "new file");
        std::string note, failure;
        each_allocation_failing(
            [&] {
                note.clear();
                failure.clear();
                return faults_store().open(dir.path.c_str(), &failure, &note);
            },
            [&](int result, bool hit) {
                EXPECT_TRUE(broken_files(dir.path).empty());
                EXPECT_EQ(note, "");
                if (result == 1) {
                    EXPECT_NE(faults_store().db(), nullptr);
                    EXPECT_EQ(kept_list(), texts_of({}));  // the list table is there
                    if (older_file) {
                        EXPECT_EQ(title_of("7"), "old title");
                    }
                } else {
                    EXPECT_TRUE(hit);
                    EXPECT_EQ(faults_store().db(), nullptr);
                    // Reported, and the program ends only when the new file could not be made.
                    EXPECT_FALSE(failure.empty());
                    if (older_file) {
                        EXPECT_EQ(result, 0);
                    }
                }
                faults_store().close();
                // The next start finds the cache as it was.
                ASSERT_EQ(faults_store().open(dir.path.c_str()), 1);
                if (older_file) {
                    EXPECT_EQ(title_of("7"), "old title");
                }
                EXPECT_TRUE(broken_files(dir.path).empty());
                faults_store().close();
            },
            is_one,
            [&] {
                if (older_file) {
                    run_sql(dir.path, "drop table if exists item_list");
                } else {
                    std::filesystem::remove(dir.path + "/sql.db");
                }
            });
    }
    ASSERT_EQ(faults_store().open(dir.path.c_str()), 1);
}

// The purge at the start deletes stale rows, but never those of the kept list or edited ones,
// whatever fails.
TEST_F(cache_faults, a_purge_that_cannot_allocate_spares_the_kept_items) {
    ASSERT_EQ(store_insert_item(faults_store(), record_of("1", "listed", NOW - 1000)), 1);
    ASSERT_EQ(store_insert_item(faults_store(), record_of("3", "fresh")), 1);
    ASSERT_EQ(store_insert_item(faults_store(), record_of("4", "edited", NOW - 1000)), 1);
    std::string error;
    ASSERT_EQ(store_write_edit(faults_store(), "4", "edited by hand", "1.00", "1", "", &error), 1)
        << error;
    ASSERT_EQ(store_list_save(faults_store(), {{"1", "listed title", "1.00"}}), 1);
    each_allocation_failing(
        [] {
            faults_store().purge();
            return 1;
        },
        [](int, bool) {
            EXPECT_EQ(title_of("1"), "listed title");
            EXPECT_EQ(title_of("3"), "fresh title");
            EXPECT_EQ(title_of("4"), "edited by hand");
        },
        [](int) { return title_of("2") == "-"; },
        [] {
            ASSERT_EQ(store_insert_item(faults_store(), record_of("2", "stale", NOW - 1000)), 1);
        });
}

const list OLD_LIST = {{"11", "old one", "1.00"}, {"12", "old two", "2.00"}};
const list NEW_LIST = {{"21", "new one", "3.00"}, {"22", "", "4.00"}, {"11", "old one", "5.00"}};

TEST_F(cache_faults, a_list_save_that_cannot_allocate_keeps_the_old_list_whole) {
    ASSERT_EQ(store_list_save(faults_store(), OLD_LIST), 1);
    each_allocation_failing([] { return store_list_save(faults_store(), NEW_LIST); },
                            [](int result, bool hit) {
                                if (result == 1) {
                                    EXPECT_EQ(kept_list(), texts_of(NEW_LIST));
                                    ASSERT_EQ(store_list_save(faults_store(), OLD_LIST), 1);
                                    return;
                                }
                                EXPECT_TRUE(hit);
                                EXPECT_EQ(result, -1);
                                EXPECT_EQ(kept_list(), texts_of(OLD_LIST));
                            },
                            is_one);
}

TEST_F(cache_faults, a_list_load_that_cannot_allocate_fails_instead_of_losing_texts) {
    ASSERT_EQ(store_list_save(faults_store(), NEW_LIST), 1);
    list got;
    each_allocation_failing([&] { return store_list_load(faults_store(), &got); },
                            [&](int result, bool hit) {
                                if (result == 1) {
                                    EXPECT_EQ(texts_of(got), texts_of(NEW_LIST));
                                    return;
                                }
                                EXPECT_TRUE(hit);
                                EXPECT_EQ(result, -1);
                                EXPECT_TRUE(got.empty());
                            },
                            is_one);
}

package_source package_row_of(const std::string& text) {
    return {"/packages/" + text,
            "/packages/" + text + ".csv",
            {"title", "price", "picture"},
            {},
            {text + " title", "9.00", text + std::string(" \0 picture", 10)}};
}

std::vector<std::string> parts_of(const package_source& row) {
    std::vector<std::string> out = {row.folder, row.package};
    out.insert(out.end(), row.keys.begin(), row.keys.end());
    out.insert(out.end(), row.fields.begin(), row.fields.end());
    return out;
}

// What `id` has as a package item: its package row, or {"none"} for a vendor item.
std::vector<std::string> package_parts(const char* id) {
    package_source row;
    const int found = store_read_package_source(faults_store(), id, &row);
    return found == 1 ? parts_of(row) : std::vector<std::string>{found == 0 ? "none" : "failed"};
}

// An item stored again from a package, over an older package item or a vendor item (its
// package table not made yet): both rows or neither.
TEST_F(cache_faults, a_package_item_store_that_cannot_allocate_leaves_the_older_item) {
    for (const bool older_package_item : {false, true}) {
        SCOPED_TRACE(older_package_item ? "over a package item" : "over a vendor item");
        const std::vector<std::string> before =
            older_package_item ? parts_of(package_row_of("old")) : std::vector<std::string>{"none"};
        each_allocation_failing(
            [] {
                return store_insert_package_item(faults_store(), record_of("7", "new"),
                                                 package_row_of("new"));
            },
            [&](int result, bool hit) {
                if (result == 1) {
                    EXPECT_EQ(title_of("7"), "new title");
                    EXPECT_EQ(package_parts("7"), parts_of(package_row_of("new")));
                    return;
                }
                EXPECT_TRUE(hit);
                EXPECT_EQ(title_of("7"), "old title");
                EXPECT_EQ(package_parts("7"), before);
            },
            is_one,
            [&] {
                ASSERT_EQ(older_package_item
                              ? store_insert_package_item(faults_store(), record_of("7", "old"),
                                                          package_row_of("old"))
                              : store_insert_item(faults_store(), record_of("7", "old")),
                          1);
            });
    }
}

// The reads of one item (the loader's lookup, the export's sources, descriptions and package
// row): each gives the stored values, or -1; never another value, and never "no such item" for an
// item that is there.
TEST_F(cache_faults, the_reads_of_one_item_that_cannot_allocate_fail_instead_of_misreading) {
    const item_record stored = record_of("7", "stored");
    ASSERT_EQ(store_insert_package_item(faults_store(), stored, package_row_of("stored")), 1);
    struct read_case {
        const char* name;
        std::function<int(std::vector<std::string>*)> read;
        std::vector<std::string> expected;
    };
    const std::vector<read_case> cases = {
        {"lookup",
         [](std::vector<std::string>* out) {
             std::string title, price;
             long long at = 0;
             const int result = store_lookup(faults_store(), "7", &title, &price, &at);
             *out = {title, price, std::to_string(at)};
             return result;
         },
         {stored.title, stored.price, std::to_string(NOW)}},
        {"the whole row",
         [](std::vector<std::string>* out) {
             stored_item item;
             const int result = store_read_item(faults_store(), "7", &item);
             *out = {item.title,         item.picture,  item.prop_img, item.description,
                     item.wireless_desc, item.skuProps, item.atTime};
             return result;
         },
         {stored.title, stored.picture, stored.prop_img, stored.description, stored.wireless_desc,
          stored.skuProps, std::to_string(NOW)}},
        {"package row",
         [](std::vector<std::string>* out) {
             package_source row;
             const int result = store_read_package_source(faults_store(), "7", &row);
             *out = parts_of(row);
             return result;
         },
         parts_of(package_row_of("stored"))},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        each_allocation_failing([&] { return c.read(&got); },
                                [&](int result, bool hit) {
                                    if (result == 1) {
                                        EXPECT_EQ(got, c.expected);
                                        return;
                                    }
                                    EXPECT_TRUE(hit);
                                    EXPECT_EQ(result, -1);
                                },
                                is_one);
    }
}

// The lines of a package (UCS-2LE after its two-byte mark), each with its line feed.
std::vector<std::string> package_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 2;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] != '\n' || bytes[i + 1] != '\0') continue;
        lines.push_back(bytes.substr(start, i + 2 - start));
        start = i + 2;
    }
    return lines;
}

// The export of `ids` of the list into `package`, on a workspace of its own over the test's
// folder (opened before anything fails).
struct exporting_workspace {
    workspace space;
    explicit exporting_workspace(recording_ports& front, const std::string& dir)
        : space(front.all()) {
        EXPECT_EQ(space.items().open(dir), 1);
    }
    export_result run(const std::vector<std::string>& ids, const std::string& package) {
        (void)space.list().clear();
        for (const std::string& id : ids) space.list().append(make_list_item(id, "", ""));
        return space.run_export({{}, export_options(), export_rules(), package});
    }
};

// An export that cannot read an item's package row must not write that item as a vendor's item,
// without the columns only its package has: every line written is the line a clean export
// writes.
TEST_F(cache_faults, an_export_never_writes_a_package_item_without_its_package_columns) {
    // Records whose SKU text the writer takes, and without pictures to fetch.
    item_record package_item = record_of("7", "package"), vendor_item = record_of("8", "vendor");
    package_item.skuProps = vendor_item.skuProps = "";
    package_item.picture = vendor_item.picture = "";
    package_item.prop_img = vendor_item.prop_img = "";
    ASSERT_EQ(store_insert_package_item(faults_store(), package_item,
                                        {"/p", "/p.csv", {"seller_cids"}, {}, {"77"}}),
              1);
    ASSERT_EQ(store_insert_item(faults_store(), vendor_item), 1);
    exporting_workspace exporting(front, dir.path);
    const std::string package = dir.file("p.csv");
    export_result result = exporting.run({"7", "8"}, package);
    ASSERT_EQ(result.outcome, export_outcome::written);
    ASSERT_EQ(result.written, 2);
    const std::vector<std::string> clean = package_lines(file_bytes(package));
    each_allocation_failing(
        [&] {
            std::filesystem::remove(package);
            result = exporting.run({"7", "8"}, package);
            return result.outcome == export_outcome::written ? 1 : -1;
        },
        [&](int written, bool hit) {
            if (written != 1) {
                EXPECT_TRUE(hit);
                return;
            }
            const std::vector<std::string> lines = package_lines(file_bytes(package));
            EXPECT_EQ(lines.size(), clean.size() - 2 + static_cast<size_t>(result.written));
            for (const std::string& line : lines)
                EXPECT_TRUE(std::find(clean.begin(), clean.end(), line) != clean.end())
                    << "a line that a clean export does not write";
        },
        [&](int written) { return written == 1 && result.written == 2; });
}

// An item of a package whose package row cannot be read is still no vendor's item: its pictures
// are not taken from the stored addresses (which may stand for the package's files); the read is
// logged instead, and the item is not written.
TEST_F(cache_faults, a_package_item_whose_row_cannot_be_read_is_not_taken_for_a_vendors) {
    closed_port nobody;
    item_record record = record_of("7", "package");
    record.picture = nobody.base() + "/vendor.jpg;";
    record.prop_img = "";
    ASSERT_EQ(store_insert_package_item(faults_store(), record,
                                        {dir.path, dir.file("p.csv"), {"title"}, {}, {"t"}}),
              1);
    exporting_workspace exporting(front, dir.path);
    const std::string package = dir.file("out.csv");
    each_allocation_failing(
        [&] {
            front.log_lines.clear();
            const export_result result = exporting.run({"7"}, package);
            return result.outcome == export_outcome::written ? 1 : -1;
        },
        [&](int, bool) { EXPECT_FALSE(front.logged_part(gbk("下载失败"))) << front.log_text(); },
        is_one);
}

}  // namespace
