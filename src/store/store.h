// The store: the one SQLite connection to sql.db and what the program keeps there. The file and
// its tables keep the names they always had (`cache`, `item_list`, `package_source`), so that
// the folders of older versions open unchanged. Each operation prepares, binds, steps and
// finalises its own statements.
//
// Results, throughout this room: 1 done (or found), 0 a clean no (no such row, no connection),
// -1 a failure (SQLite refused or could not finish; nothing is half written).
#pragma once

#include <atomic>
#include <string>

struct sqlite3;

// Rows younger than this are reused instead of being fetched again.
inline constexpr int STORE_FRESH_SECONDS = 300;
// How long a statement waits for another program (the desktop program and baobei-cli share the
// data folder) to finish its write before it gives up.
inline constexpr int STORE_BUSY_TIMEOUT_MS = 5000;

class store {
  public:
    store() = default;
    // Closes the connection.
    ~store();
    store(const store&) = delete;
    store& operator=(const store&) = delete;

    // Opens "<dir>/sql.db" (UTF-8 path), then purges. A new file, an empty one and a database
    // without tables get the table. A file that is no database, or a database that holds other
    // tables or a `cache` table of another shape, is moved aside as
    // "sql.db.broken-YYYYMMDD-HHMMSS" (its journal with it) and a new file is made; `note` then
    // receives a UTF-8 log line that says so. Only what a file holds moves it aside, never a read
    // of it that failed. Either file gets the table of the kept list when it has none (not a
    // read-only file), and the `edited` column in place.
    // 1 open. 0: an existing file could not be opened, read or moved aside (locked for longer
    // than the busy time-out, unreadable, out of memory): no connection, the program may go on
    // without. -1: a new file could not be made or given its tables: the program cannot go on.
    // For 0 and -1, `failure` receives the error box's text (UTF-8).
    [[nodiscard]] int open(const std::string& dir, std::string* failure = nullptr,
                           std::string* note = nullptr);
    // Deletes rows whose atTime is older than now - STORE_FRESH_SECONDS, but for the items of
    // the kept list and the rows a seller edited (errors ignored: a purge that fails deletes
    // none of those).
    void purge();
    // Releases the connection; the store may be opened again.
    void close();
    // The connection, null while not open. Any thread may use it (SQLite serialises).
    sqlite3* db() const { return db_.load(); }

  private:
    std::atomic<sqlite3*> db_{nullptr};
};

// 1 when a row stored at `at_time` is still fresh now.
[[nodiscard]] int store_is_fresh(long long at_time);
