// Fixtures of the export tests: cache rows written straight into a test's sql.db, and readers
// for the package file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/export_options.h"
#include "store/store.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

// Column name → value (UTF-8, stored as GBK). Columns not named stay SQL NULL.
using cache_columns = std::vector<std::pair<std::string, std::string>>;

// Inserts or replaces one row of <dir>/sql.db's cache through a connection of its own.
// Returns 1, or 0 with the SQLite message in `error`.
int put_cache_row(const std::string& dir, const cache_columns& columns, std::string* error);
// Runs one statement on <dir>/sql.db; returns the first column of the first row as text.
std::string cache_query(const std::string& dir, const std::string& sql);

// The UTF-8 form of UCS-2LE bytes.
std::string ucs2_to_utf8(const std::string& bytes);
// Splits at `separator`, keeping empty pieces.
std::vector<std::string> split_all(const std::string& text, char separator);

class store;
class recording_ports;
struct export_options;
struct export_rules;

// Writes the package of the items `ids` (in order, each once) at `path` as an export hands them
// to the writer: each item's stored row and package source read once. The writer's log lines go
// to `ports`, and a failure's text as an error box. 1 written (`written` lines), -1 not.
int write_package_of(store& items, const std::vector<std::string>& ids, const std::string& path,
                     recording_ports& ports, const export_options& options,
                     const export_rules* rules = nullptr, int* written = nullptr);

// A real sql.db in a temporary folder whose items `done` (in the list's order) are written as an
// export hands them to the writer.
class written_items_fixture : public ::testing::Test {
  protected:
    temp_dir dir;
    recording_ports front;
    store items;
    std::vector<std::string> done;  // the items an export finished, in the list's order
    void SetUp() override { ASSERT_EQ(items.open(dir.path.c_str()), 1); }
    void TearDown() override { items.close(); }
    // Writes the package of the done items as an export hands them over.
    int write_data_package(const char* path, int* written = nullptr) {
        return write_package_of(items, done, path, front, export_options(), nullptr, written);
    }
};
