#include "store/store.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/statement.h"
#include "store/store_columns.h"
#include "util/clock.h"
#include "util/digest.h"

namespace {

const char* const PURGE_STATEMENT = "delete from cache where atTime < %lld";
// The rows of listed items stay, so that the restored list exports without new fetches.
const char* const PURGE_SPARING_STATEMENT =
    "delete from cache where atTime < %lld and num_id not in (select num_id from item_list)";
// Edited rows stay too: the seller's work is not lost to the age of the row.
const char* const PURGE_SPARING_EDITS_STATEMENT =
    "delete from cache where atTime < %lld and ifnull(edited, 0) = 0 and num_id not in (select "
    "num_id from item_list)";
// The mark of an edited row (1; NULL in every other row). Added in place to an older file:
// programs that do not know the column read and write the table as before.
const char* const EDITED_COLUMN_STATEMENT = "alter table cache add column edited integer";
// The main window's list, one row per list row, `position` its place.
const char* const LIST_CREATE_STATEMENT =
    "create table if not exists item_list(position INTEGER PRIMARY KEY, num_id text, title "
    "text, price text)";

// Files SQLite keeps beside a database; they go wherever the database goes.
const char* const COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};
constexpr int BROKEN_NAME_ATTEMPTS = 100;  // sql.db.broken-STAMP, -STAMP-2, ...

constexpr const char* OPEN_FAILED = "打开数据库时出错:\n\n";
constexpr const char* CREATE_FAILED = "创建表[cache]时出错:\n\n";
constexpr const char* CREATE_LIST_FAILED = "创建表[item_list]时出错:\n\n";

// What an attempt to open ends with: the connection, or the box text of its failure.
struct opened {
    sqlite3* db = nullptr;
    bool fatal = false;   // the program cannot go on
    std::string failure;  // UTF-8, when db is null
};

opened failed(const char* head, const char* detail, bool fatal) {
    return {nullptr, fatal, std::string(head) + (detail ? detail : "")};
}

// Null (and the connection released) when the file cannot be opened; `error` says why.
sqlite3* open_connection(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, STORE_BUSY_TIMEOUT_MS);
    return db;
}

// What an existing file holds.
enum class file_kind {
    ours,        // a `cache` table with every column
    empty,       // a database without any table (a 0-byte file is one)
    foreign,     // no database, or a database of something else
    unreadable,  // it could not be read now (locked, no permission): leave it alone
};

// Whether a failed read says the file is no database (or a broken one), rather than that it
// could not be read now (memory, a lock, permissions).
bool says_foreign(int rc) {
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// Whether the `cache` table has the row id and every column of the table. A schema that could
// not be read is unreadable, never foreign: a file is only moved aside for what it holds.
file_kind table_kind(sqlite3* db, std::string* error) {
    sqlite3_stmt* raw = nullptr;
    int step = sqlite3_prepare_v2(db, "pragma table_info(cache)", -1, &raw, nullptr);
    statement s(raw);
    bool found_id = false;
    bool found[STORE_COLUMN_COUNT] = {};
    while (step == SQLITE_OK || step == SQLITE_ROW) {
        step = sqlite3_step(raw);
        if (step != SQLITE_ROW) break;
        const unsigned char* text = sqlite3_column_text(raw, 1);
        if (!text) {
            step = SQLITE_NOMEM;
            break;
        }
        const char* name = reinterpret_cast<const char*>(text);
        if (strcasecmp(name, "id") == 0) found_id = true;
        for (size_t c = 0; c < STORE_COLUMN_COUNT; c++)
            if (strcasecmp(name, STORE_COLUMNS[c].name) == 0) found[c] = true;
    }
    if (step != SQLITE_DONE) {
        if (says_foreign(step)) return file_kind::foreign;
        *error = sqlite3_errmsg(db);
        return file_kind::unreadable;
    }
    if (!found_id) return file_kind::foreign;
    for (bool column_found : found)
        if (!column_found) return file_kind::foreign;
    return file_kind::ours;
}

file_kind inspect(sqlite3* db, std::string* error) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "select count(*) from sqlite_master", -1, &raw, nullptr);
    statement s(raw);
    if (rc == SQLITE_OK) {
        const int step = sqlite3_step(raw);
        rc = step == SQLITE_ROW ? SQLITE_OK : step;
    }
    if (says_foreign(rc)) return file_kind::foreign;
    if (rc != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return file_kind::unreadable;
    }
    if (sqlite3_column_int(raw, 0) == 0) return file_kind::empty;
    return table_kind(db, error);
}

// Creates the table. Another program that made it a moment earlier counts as success; else
// `error` receives SQLite's message.
bool create_table(sqlite3* db, std::string* error) {
    char* raw_error = nullptr;
    if (sqlite3_exec(db, store_create_statement().c_str(), nullptr, nullptr, &raw_error) ==
        SQLITE_OK)
        return true;
    error_text message(raw_error);
    std::string ignored;
    if (inspect(db, &ignored) == file_kind::ours) return true;
    *error = message ? message.get() : sqlite3_errmsg(db);
    return false;
}

// A new file: open and create the table, or nothing the program can go on with.
opened open_new(const std::string& path) {
    std::string error;
    sqlite3* db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db) return failed(OPEN_FAILED, error.c_str(), true);
    if (!create_table(db, &error)) {
        sqlite3_close_v2(db);
        return failed(CREATE_FAILED, error.c_str(), true);
    }
    return {db, false, ""};
}

// "YYYYMMDD-HHMMSS" of the clock, local time.
std::string time_stamp() {
    char text[32] = "";
    format_time_now(text, sizeof text, "%Y%m%d-%H%M%S");
    return text;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Renames the file and its companions to "<path>.broken-STAMP"; the new name, or "" with the
// reason in `error` when the file could not be moved.
std::string move_aside(const std::string& path, std::string* error) {
    const std::string base = path + ".broken-" + time_stamp();
    std::string target = base;
    for (int n = 2; exists(target) && n <= BROKEN_NAME_ATTEMPTS; n++)
        target = base + "-" + std::to_string(n);
    if (exists(target)) {
        *error = "rename(): " + target + " exists";
        return "";
    }
    if (rename(path.c_str(), target.c_str()) != 0) {
        *error = std::string("rename(): ") + strerror(errno);
        return "";
    }
    // A journal left beside the new file would be played back into it.
    for (const char* suffix : COMPANION_SUFFIXES) {
        const std::string companion = path + suffix;
        if (exists(companion) && rename(companion.c_str(), (target + suffix).c_str()) != 0)
            remove(companion.c_str());
    }
    return target;
}

// An existing file: use it, give it the table, or move it aside and start a new one. Without a
// usable file the program goes on without a connection.
opened open_existing(const std::string& path, std::string* note) {
    std::string error;
    sqlite3* db = open_connection(path, SQLITE_OPEN_READWRITE, &error);
    const file_kind kind = db ? inspect(db, &error) : file_kind::unreadable;
    if (kind == file_kind::ours) return {db, false, ""};
    if (kind == file_kind::empty) {
        if (create_table(db, &error)) return {db, false, ""};
        sqlite3_close_v2(db);
        return failed(CREATE_FAILED, error.c_str(), true);
    }
    sqlite3_close_v2(db);
    const std::string moved = kind == file_kind::foreign ? move_aside(path, &error) : std::string();
    if (moved.empty()) return failed(OPEN_FAILED, error.c_str(), false);
    if (note)
        *note = "缓存文件 " + path + " 不是本程序的数据库，已改名为 " + moved + "，并新建了一个。";
    return open_new(path);
}

// 1 the cache table has the edited column, 0 it has not, -1 that could not be read.
int edited_column_exists(sqlite3* db) {
    statement s = prepare(db, "pragma table_info(cache)");
    if (!s) return -1;
    int step;
    while ((step = sqlite3_step(s.get())) == SQLITE_ROW)
        if (strcasecmp(column_text(s.get(), 1).c_str(), "edited") == 0) return 1;
    return step == SQLITE_DONE ? 0 : -1;
}

// Gives the table the edited column unless it has it. Another program adding it a moment
// earlier, or a file that cannot be written, leaves it as it is (errors ignored).
void add_edited_column(sqlite3* db) {
    if (edited_column_exists(db) == 0) (void)exec(db, EDITED_COLUMN_STATEMENT);
}

// The list table beside `cache`, made when missing (a file of an older version). A file that
// cannot be written goes on without it; any other failure is the open's.
bool add_list_table(sqlite3* db) {
    return exec(db, LIST_CREATE_STATEMENT) || sqlite3_db_readonly(db, "main") == 1 ||
           sqlite3_errcode(db) == SQLITE_READONLY;
}

// 1 the list table exists, 0 it does not, -1 that could not be read.
int list_table_exists(sqlite3* db) {
    statement s = prepare(db,
                          "select count(*) from sqlite_master where type='table' and "
                          "name='item_list'");
    if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int(s.get(), 0) > 0 ? 1 : 0;
}

}  // namespace

store::~store() {
    close();
}

int store::open(const std::string& dir, std::string* failure, std::string* note) {
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/sql.db";
    // A file that exists but cannot be read is not new: it must never be replaced.
    const bool is_new = !exists(path);
    opened result = is_new ? open_new(path) : open_existing(path, note);
    if (result.db && !add_list_table(result.db)) {
        const std::string error = sqlite3_errmsg(result.db);
        sqlite3_close_v2(result.db);
        result = failed(CREATE_LIST_FAILED, error.c_str(), is_new);
    }
    if (!result.db) {
        if (failure) *failure = result.failure;
        return result.fatal ? -1 : 0;
    }
    sqlite3* old = db_.exchange(result.db);
    if (old) sqlite3_close_v2(old);
    add_edited_column(result.db);  // a file that cannot take it has no edited row
    purge();
    return 1;
}

void store::purge() {
    sqlite3* db = db_.load();
    if (!db) return;
    const long long oldest = static_cast<long long>(clock_now()) - STORE_FRESH_SECONDS;
    char sql[200];
    // Each step spares less, and is taken only when what the one before needs is missing: the
    // edited column (a file that could not take it: no row is edited), then the list table (a
    // read-only file: no item is listed). After any other failure nothing is deleted, so that
    // neither an edit nor a listed item loses its row.
    snprintf(sql, sizeof sql, PURGE_SPARING_EDITS_STATEMENT, oldest);
    if (exec(db, sql)) return;
    if (edited_column_exists(db) != 0) return;
    snprintf(sql, sizeof sql, PURGE_SPARING_STATEMENT, oldest);
    if (exec(db, sql)) return;
    if (list_table_exists(db) != 0) return;
    snprintf(sql, sizeof sql, PURGE_STATEMENT, oldest);
    (void)exec(db, sql);
}

void store::close() {
    sqlite3* db = db_.exchange(nullptr);
    if (db) sqlite3_close_v2(db);
}

int store_is_fresh(long long at_time) {
    return static_cast<long long>(clock_now()) - at_time < STORE_FRESH_SECONDS ? 1 : 0;
}
