// The cache under allocation failures, the way SQLite is tested itself: the Nth allocation of
// SQLite fails, for N = 1, 2, ... until the operation completes with none failing. Each failed
// attempt must be reported, and what the cache held before must still be there, whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "acquire/cache.h"
#include "acquire/item_record.h"
#include "common/shared_state.h"
#include "support/recording_frontend.h"
#include "support/temp_dir.h"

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

item_record record_of(const std::string& id, const std::string& text) {
    item_record r;
    r.title = text + " title";
    r.price = "1.00";
    r.num_id = id;
    r.description = text + " description";
    r.picture2 = text + " picture";
    r.description2 = text + " description2";
    r.wireless_desc2 = text + " wireless";
    r.skuProps = text + " sku";
    return r;
}

using rows = std::vector<std::vector<std::string>>;

void collect(void* context, const char* const* columns) {
    static_cast<rows*>(context)->emplace_back(columns, columns + CACHE_EXPORT_COLUMNS);
}

// The export columns of the ids; -1 with nothing when the read failed.
int read_rows(const std::vector<std::string>& ids, rows* out) {
    out->clear();
    return cache_read_for_export(ids, collect, out);
}

struct cache_faults : ::testing::Test {
    temp_dir dir;
    recording_frontend front;
    void SetUp() override {
        ASSERT_TRUE(installed);
        set_app_frontend(&front);
        ASSERT_EQ(cache_open(dir.path.c_str()), 1);
    }
    void TearDown() override {
        disarm();
        cache_close();
        set_app_frontend(nullptr);
    }
};

TEST_F(cache_faults, a_store_that_cannot_allocate_leaves_the_older_row) {
    ASSERT_EQ(cache_insert_item(record_of("7", "old")), 1);
    rows before;
    ASSERT_EQ(read_rows({"7"}, &before), 1);

    bool stored = false;
    for (long n = 1; n <= MAX_ATTEMPTS && !stored; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        arm(n);
        const int result = cache_insert_item(record_of("7", "new"));
        const bool hit = failed;
        disarm();
        rows now;
        ASSERT_EQ(read_rows({"7"}, &now), 1);
        if (result == 1) {
            rows expected;
            ASSERT_EQ(cache_insert_item(record_of("7", "new")), 1);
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
    for (const std::string& id : ids) ASSERT_EQ(cache_insert_item(record_of(id, "item " + id)), 1);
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

}  // namespace
