/*
 * Helpers for export tests that reach the cache table directly through SQLite, convert and split
 * package text, and write a package from stored items. The two SQLite helpers open sql.db in the
 * given folder for one statement and close it again. write_package_of reads items through the
 * store, hands them to the package writer and passes its log and failure to the recording ports.
 */
#include "support/export_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "common/settings.h"
#include "common/shared_state.h"
#include "model/export_options.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/package_sources.h"
#include "support/recording_ports.h"
#include "util/text.h"

int put_cache_row(const std::string& dir, const cache_columns& columns, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/sql.db").c_str(), &db) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "open failed";
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return 0;
    }
    std::string names, marks;
    for (const auto& column : columns) {
        names += (names.empty() ? "" : ",") + column.first;
        // Columns a and b give the names "a,b" and the marks "?,?".
        marks += marks.empty() ? "?" : ",?";
    }
    // A row with the same key is replaced whole, so columns not named here fall back to their
    // defaults.
    const std::string sql = "insert or replace into cache (" + names + ") values (" + marks + ")";
    sqlite3_stmt* statement = nullptr;
    int ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < columns.size(); i++) {
        const std::string value = gbk(columns[i].second.c_str());
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, as value is gone
        // after each turn.
        sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(),
                          static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    if (ok) ok = sqlite3_step(statement) == SQLITE_DONE;
    // Read before the close, because the message belongs to the connection.
    if (!ok && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

// Gives the first column of the first row. A failure, no row and a NULL value all come back as an
// empty string.
std::string cache_query(const std::string& dir, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open((dir + "/sql.db").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            if (text) result = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

std::string ucs2_to_utf8(const std::string& bytes) {
    // A two-byte unit needs at most three UTF-8 bytes, so twice the size is enough: 10 bytes are 5
    // units, at most 15 bytes, and the room is 24.
    std::string out(bytes.size() * 2 + 4, '\0');
    size_t produced = 0;
    // A conversion that fails midway still returns what it produced up to there.
    if (text_convert("UCS-2LE", "utf-8", bytes.data(), bytes.size(), out.data(), out.size(),
                     &produced) < 0 &&
        produced == 0)
        return std::string();
    out.resize(produced);
    return out;
}

std::vector<std::string> split_all(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        // For the last piece end is npos, and substr cuts the oversized length at the end of the
        // text. "a,,b" gives "a", "" and "b"; an empty text gives one empty piece.
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

int write_package_of(store& items, const std::vector<std::string>& ids, const std::string& path,
                     recording_ports& ports, const export_options& options,
                     const export_rules* rules, int* written) {
    std::vector<stored_item> rows;
    std::vector<package_source> sources;
    std::vector<bool> from_package;
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        // A repeated id is written once, at its first place, and an id the store cannot read is
        // skipped.
        if (!seen.insert(id).second) continue;
        stored_item row;
        if (store_read_item(items, id.c_str(), &row) != 1) continue;
        package_source source;
        // The three vectors grow together, one entry per item; a source that was not read is still
        // pushed to keep the indexes equal.
        from_package.push_back(store_read_package_source(items, id.c_str(), &source) == 1);
        rows.push_back(row);
        sources.push_back(source);
    }
    // The lines point into rows and sources, so neither vector may change until the package is
    // written.
    std::vector<package_line_item> lines;
    for (size_t i = 0; i < rows.size(); i++)
        lines.push_back({&rows[i], from_package[i] ? &sources[i] : nullptr});
    package_write_request request;
    request.path = path;
    request.options = options;
    // The columns come from the settings, whatever the caller's options hold.
    request.options.columns = settings().PACKAGE_COLUMNS;
    request.rules = rules;
    request.property_filter = property_filter_list;
    const package_write_result result = write_data_package(request, lines);
    // Passed on before the result is checked, so a failed write leaves its log too.
    for (const std::string& line : result.log) ports.log(line);
    if (result.result != 1) {
        (void)ports.ask(notice("错误", box_icon::error, result.failure));
        // On failure written keeps the value the caller gave it.
        return -1;
    }
    if (written) *written = result.lines;
    return 1;
}
