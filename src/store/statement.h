// The store's handles on SQLite, shared by its files: one statement wrapper and the binds and
// reads every statement of the store uses. Not for use outside src/store/.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

struct statement_deleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
// A prepared statement, finalised with its owner.
using statement = std::unique_ptr<sqlite3_stmt, statement_deleter>;

struct error_text_deleter {
    void operator()(char* text) const { sqlite3_free(text); }
};
using error_text = std::unique_ptr<char, error_text_deleter>;

// Null when there is no connection or the statement does not prepare.
inline statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return statement(raw);
}

// Texts bound here outlive the step, so SQLite need not copy them.
inline void bind_text(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.c_str(), -1, SQLITE_STATIC);
}
inline void bind_text(sqlite3_stmt* s, int index, const char* text) {
    sqlite3_bind_text(s, index, text ? text : "", -1, SQLITE_STATIC);
}

inline std::string column_text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// Whether a value read just now could not be converted for want of memory: SQLite then hands a
// default (null, 0) that must not pass for the stored value.
inline bool read_failed(sqlite3_stmt* s) {
    return sqlite3_errcode(sqlite3_db_handle(s)) == SQLITE_NOMEM;
}

inline bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
