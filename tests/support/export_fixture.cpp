/*
 * Gives the export tests direct access to the database and to files, past the program's own code.
 * Each database call opens and closes its own connection, so nothing is shared between calls. Text
 * goes in as UTF-8 and is stored as GBK, while a query hands back the stored bytes unconverted.
 * The remaining helpers read and write whole files, convert package text and split it.
 */
#include "support/export_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/recording_frontend.h"
#include "util/text.h"

int put_cache_row(const std::string& dir, const cache_columns& columns, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/sql.db").c_str(), &db) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "open failed";
        // SQLite usually hands out a handle even when opening fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return 0;
    }
    std::string names, marks;
    // Columns a and b give the names "a,b" and the marks "?,?", so values are bound and need no
    // quoting.
    for (const auto& column : columns) {
        names += (names.empty() ? "" : ",") + column.first;
        marks += marks.empty() ? "?" : ",?";
    }
    const std::string sql = "insert or replace into cache (" + names + ") values (" + marks + ")";
    sqlite3_stmt* statement = nullptr;
    int ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < columns.size(); i++) {
        const std::string value = gbk(columns[i].second.c_str());
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed
        // because the value dies at the end of this pass.
        sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(),
                          static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    if (ok) ok = sqlite3_step(statement) == SQLITE_DONE;
    // The message belongs to the connection, so it is copied before the close.
    if (!ok && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

std::string cache_query(const std::string& dir, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open((dir + "/sql.db").c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // SQL NULL, no row and a failed statement all give the empty string. The copy is made
            // before finalize, which invalidates the pointer.
            if (text) result = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ucs2_to_utf8(const std::string& bytes) {
    // A two-byte unit becomes at most three UTF-8 bytes: 10 input bytes need up to 15, and 24 are
    // reserved.
    std::string out(bytes.size() * 2 + 4, '\0');
    size_t produced = 0;
    // A failed conversion that still produced bytes keeps them; only one without output gives an
    // empty result.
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
        // On the last piece the end is npos, and substr cuts the huge count down to what is left.
        // "a,,b" gives "a", "" and "b"; an empty text gives one empty piece.
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}
