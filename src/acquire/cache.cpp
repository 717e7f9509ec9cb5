#include "acquire/cache.h"

#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "acquire/item_record.h"
#include "common/frontend.h"
#include "util/clock.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/gbk.h"

namespace {

constexpr int SQLITE_PREPARE_OK = 0;  // SQLITE_OK
constexpr int STEP_ROW = 100;         // SQLITE_ROW
constexpr int STEP_DONE = 101;        // SQLITE_DONE

const char* const CREATE_STATEMENT =
    "create table cache(id INTEGER PRIMARY KEY, title text, cid text, stuff_status text, "
    "location_state text, location_city text, item_type text, price text, auction_increment "
    "text, num text, valid_thru text, has_invoice text, has_warranty text, approve_status text, "
    "has_showcase text, description text, cateProps text, props_name text, picture text, "
    "prop_img text, skuProps text, inputPids text, inputValues text, propAlias text, auto_fill "
    "text, num_id text, is_xinpin text, foodparame text, features text, item_size text, "
    "item_weight text, wireless_desc text, subtitle text, atTime INTEGER, picture2 text, "
    "description2 text, wireless_desc2 text)";

const char* const INSERT_STATEMENT =
    "insert into cache(title, cid, stuff_status, location_state, location_city, item_type, "
    "price, auction_increment, num, valid_thru, has_invoice, has_warranty, approve_status, "
    "has_showcase, description, cateProps, props_name, picture, prop_img, skuProps, inputPids, "
    "inputValues, propAlias, auto_fill, num_id, is_xinpin, foodparame, features, item_size, "
    "item_weight, wireless_desc, subtitle, atTime, picture2, description2, "
    "wireless_desc2)values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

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
const char* const LIST_INSERT_STATEMENT =
    "insert into item_list(position, num_id, title, price) values(?, ?, ?, ?)";
const char* const LIST_SELECT_STATEMENT =
    "select num_id, title, price from item_list order by position";
// Reads of one item take its newest row: a cache written by an older version, or by two
// programs at once before the insert replaced rows, may hold several.
const char* const LOOKUP_STATEMENT =
    "select title,price,atTime from cache where num_id=? order by rowid desc limit 0,1";
const char* const DELETE_STATEMENT = "delete from cache where num_id=?";
const char* const SOURCES_STATEMENT =
    "select picture, prop_img, description, wireless_desc from cache where num_id=? order by "
    "rowid desc limit 0,1";
const char* const DESCRIPTIONS_STATEMENT =
    "select description, wireless_desc from cache where num_id=? order by rowid desc limit 0,1";
const char* const STORE_STATEMENT =
    "update cache set picture2=?, description2=?, wireless_desc2=? where num_id=?";
const char* const EXPORT_STATEMENT_HEAD =
    "select title, cid, stuff_status, location_state, location_city, item_type, price, "
    "auction_increment, num, valid_thru, has_invoice, has_warranty, approve_status, has_showcase, "
    "cateProps, props_name, skuProps, inputPids, inputValues, propAlias, auto_fill, num_id, "
    "is_xinpin, foodparame, features, item_size, item_weight, subtitle, picture2, description2, "
    "wireless_desc2 from cache where rowid in (select max(rowid) from cache where num_id in (";
const char* const EXPORT_STATEMENT_TAIL = ") group by num_id)";

// The columns of CREATE_STATEMENT, which a table must have to be used.
const char* const TABLE_COLUMNS[CACHE_TABLE_COLUMNS] = {"id",
                                                        "title",
                                                        "cid",
                                                        "stuff_status",
                                                        "location_state",
                                                        "location_city",
                                                        "item_type",
                                                        "price",
                                                        "auction_increment",
                                                        "num",
                                                        "valid_thru",
                                                        "has_invoice",
                                                        "has_warranty",
                                                        "approve_status",
                                                        "has_showcase",
                                                        "description",
                                                        "cateProps",
                                                        "props_name",
                                                        "picture",
                                                        "prop_img",
                                                        "skuProps",
                                                        "inputPids",
                                                        "inputValues",
                                                        "propAlias",
                                                        "auto_fill",
                                                        "num_id",
                                                        "is_xinpin",
                                                        "foodparame",
                                                        "features",
                                                        "item_size",
                                                        "item_weight",
                                                        "wireless_desc",
                                                        "subtitle",
                                                        "atTime",
                                                        "picture2",
                                                        "description2",
                                                        "wireless_desc2"};

// Files SQLite keeps beside a database; they go wherever the database goes.
const char* const COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};
constexpr int BROKEN_NAME_ATTEMPTS = 100;  // sql.db.broken-STAMP, -STAMP-2, ...

// The one connection: set by cache_open, read by whichever thread runs a statement.
std::atomic<sqlite3*> database{nullptr};

struct statement_deleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using statement = std::unique_ptr<sqlite3_stmt, statement_deleter>;

struct error_text_deleter {
    void operator()(char* text) const { sqlite3_free(text); }
};
using error_text = std::unique_ptr<char, error_text_deleter>;

// Null when there is no connection or the statement does not prepare.
statement prepare(const char* sql) {
    sqlite3* db = database.load();
    sqlite3_stmt* raw = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_PREPARE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return statement(raw);
}

// Texts bound here outlive the step, so SQLite need not copy them.
void bind_text(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.c_str(), -1, SQLITE_STATIC);
}

void bind_text(sqlite3_stmt* s, int index, const char* text) {
    sqlite3_bind_text(s, index, text ? text : "", -1, SQLITE_STATIC);
}

std::string column_text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

void copy_cut(const std::string& text, char* out, size_t size) {
    if (!out || size == 0) return;
    // A title cut mid-character would show a stray byte in the list.
    size_t n = gbk_prefix_length(text.c_str(), size - 1);
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The error box of opening: "<utf8 head><sqlite message>", title "错误", no owner.
void show_error_box(const char* utf8_head, const char* detail) {
    frontend* front = app_frontend();
    if (!front) return;
    std::string text = gbk_from_utf8((std::string(utf8_head) + (detail ? detail : "")).c_str());
    front->message_box(box_owner::none, gbk_from_utf8("错误").c_str(), box_icon::error,
                       box_buttons::ok, text.c_str());
}

void end_process_fatal() {
    if (frontend* front = app_frontend()) front->end_process(-1);
}

constexpr const char* OPEN_FAILED = "打开数据库时出错:\n\n";
constexpr const char* CREATE_FAILED = "创建表[cache]时出错:\n\n";
constexpr const char* CREATE_LIST_FAILED = "创建表[item_list]时出错:\n\n";

// Null (and the connection released) when the file cannot be opened; `error` says why.
sqlite3* open_connection(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, CACHE_BUSY_TIMEOUT_MS);
    return db;
}

// What an existing file holds.
enum class file_kind {
    ours,        // a `cache` table with every column
    empty,       // a database without any table (a 0-byte file is one)
    foreign,     // no database, or a database of something else
    unreadable,  // it could not be read now (locked, no permission): leave it alone
};

// Whether a value read just now could not be converted for want of memory: SQLite then hands a
// default (null, 0) that must not pass for the stored value.
bool read_failed(sqlite3_stmt* s) {
    return sqlite3_errcode(sqlite3_db_handle(s)) == SQLITE_NOMEM;
}

// Whether a failed read says the file is no database (or a broken one), rather than that it
// could not be read now (memory, a lock, permissions).
bool says_foreign(int rc) {
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// Whether the `cache` table has every column. A schema that could not be read is unreadable, never
// foreign: a file is only moved aside for what it holds.
file_kind table_kind(sqlite3* db, std::string* error) {
    sqlite3_stmt* raw = nullptr;
    int step = sqlite3_prepare_v2(db, "pragma table_info(cache)", -1, &raw, nullptr);
    statement s(raw);
    bool found[CACHE_TABLE_COLUMNS] = {};
    while (step == SQLITE_OK || step == STEP_ROW) {
        step = sqlite3_step(raw);
        if (step != STEP_ROW) break;
        const unsigned char* name = sqlite3_column_text(raw, 1);
        if (!name) {
            step = SQLITE_NOMEM;
            break;
        }
        for (int c = 0; c < CACHE_TABLE_COLUMNS; c++)
            if (strcasecmp(reinterpret_cast<const char*>(name), TABLE_COLUMNS[c]) == 0)
                found[c] = true;
    }
    if (step != STEP_DONE) {
        if (says_foreign(step)) return file_kind::foreign;
        *error = sqlite3_errmsg(db);
        return file_kind::unreadable;
    }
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
        rc = step == STEP_ROW ? SQLITE_OK : step;
    }
    if (says_foreign(rc)) return file_kind::foreign;
    if (rc != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return file_kind::unreadable;
    }
    if (sqlite3_column_int(raw, 0) == 0) return file_kind::empty;
    return table_kind(db, error);
}

// Creates the table. Another program that made it a moment earlier counts as success.
int create_table(sqlite3* db) {
    char* raw_error = nullptr;
    if (sqlite3_exec(db, CREATE_STATEMENT, nullptr, nullptr, &raw_error) == SQLITE_OK) return 1;
    error_text error(raw_error);
    std::string ignored;
    if (inspect(db, &ignored) == file_kind::ours) return 1;
    show_error_box(CREATE_FAILED, error ? error.get() : sqlite3_errmsg(db));
    return 0;
}

// A new file: open and create the table, or end the program.
sqlite3* open_new(const std::string& path) {
    std::string error;
    sqlite3* db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db) {
        show_error_box(OPEN_FAILED, error.c_str());
        end_process_fatal();
        return nullptr;
    }
    if (!create_table(db)) {
        sqlite3_close_v2(db);
        end_process_fatal();
        return nullptr;
    }
    return db;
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
// usable file: the open-failure box, and the program goes on without a connection. `fatal` is
// set when the program was ended.
sqlite3* open_existing(const std::string& path, std::string* note, bool* fatal) {
    std::string error;
    sqlite3* db = open_connection(path, SQLITE_OPEN_READWRITE, &error);
    const file_kind kind = db ? inspect(db, &error) : file_kind::unreadable;
    if (kind == file_kind::ours) return db;
    if (kind == file_kind::empty) {
        if (create_table(db)) return db;
        sqlite3_close_v2(db);
        end_process_fatal();
        *fatal = true;
        return nullptr;
    }
    sqlite3_close_v2(db);
    const std::string moved = kind == file_kind::foreign ? move_aside(path, &error) : std::string();
    if (moved.empty()) {
        show_error_box(OPEN_FAILED, error.c_str());
        return nullptr;
    }
    if (note)
        *note = "缓存文件 " + path + " 不是本程序的数据库，已改名为 " + moved + "，并新建了一个。";
    db = open_new(path);
    *fatal = db == nullptr;
    return db;
}

// Gives the table the edited column unless it has it. Another program adding it a moment
// earlier, or a file that cannot be written, leaves it as it is (errors ignored).
// 1 the cache table has the edited column, 0 it has not, -1 that could not be read.
int edited_column_exists(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "pragma table_info(cache)", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return -1;
    }
    statement s(raw);
    int step;
    while ((step = sqlite3_step(raw)) == STEP_ROW)
        if (strcasecmp(column_text(raw, 1).c_str(), "edited") == 0) return 1;
    return step == STEP_DONE ? 0 : -1;
}

void add_edited_column(sqlite3* db) {
    if (edited_column_exists(db) == 0)
        sqlite3_exec(db, EDITED_COLUMN_STATEMENT, nullptr, nullptr, nullptr);
}

// Runs a statement with one id bound and reads the columns of its first row.
template <typename read_row>
int select_by_id(const char* sql, const char* id, read_row read) {
    statement s = prepare(sql);
    if (!s) return -1;
    bind_text(s.get(), 1, id);
    const int step = sqlite3_step(s.get());
    if (step != STEP_ROW) return step == STEP_DONE ? 0 : -1;
    read(s.get());
    return read_failed(s.get()) ? -1 : 1;
}

// The list table beside `cache`, made when missing (a file of an older version). A file that
// cannot be written goes on without it; any other failure is the open's.
bool add_list_table(sqlite3* db) {
    return sqlite3_exec(db, LIST_CREATE_STATEMENT, nullptr, nullptr, nullptr) == SQLITE_OK ||
           sqlite3_db_readonly(db, "main") == 1 || sqlite3_errcode(db) == SQLITE_READONLY;
}

// 1 the list table exists, 0 it does not, -1 that could not be read.
int list_table_exists(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select count(*) from sqlite_master where type='table' and "
                           "name='item_list'",
                           -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return -1;
    }
    statement s(raw);
    if (sqlite3_step(raw) != STEP_ROW) return -1;
    return sqlite3_column_int(raw, 0) > 0 ? 1 : 0;
}

}  // namespace

int cache_open(const char* dir, std::string* note) {
    std::string path = std::string(dir ? dir : ".") + "/sql.db";
    // A file that exists but cannot be read is not new: it must never be replaced.
    const bool is_new = !exists(path);
    bool fatal = is_new;
    sqlite3* db = is_new ? open_new(path) : open_existing(path, note, &fatal);
    if (!db) return fatal ? -1 : 0;
    if (!add_list_table(db)) {
        show_error_box(CREATE_LIST_FAILED, sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        if (is_new) end_process_fatal();
        return is_new ? -1 : 0;
    }
    sqlite3* old = database.exchange(db);
    if (old) sqlite3_close_v2(old);
    add_edited_column(db);  // a file that cannot take it has no edited row
    cache_purge();
    return 1;
}

void cache_purge() {
    sqlite3* db = database.load();
    if (!db) return;
    const long long oldest = static_cast<long long>(clock_now()) - CACHE_FRESH_SECONDS;
    char sql[200];
    // Each step spares less, and is taken only when what the one before needs is missing: the
    // edited column (a file that could not take it: no row is edited), then the list table (a
    // read-only file: no item is listed). After any other failure nothing is deleted, so that
    // neither an edit nor a listed item loses its row.
    snprintf(sql, sizeof sql, PURGE_SPARING_EDITS_STATEMENT, oldest);
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return;
    if (edited_column_exists(db) != 0) return;
    snprintf(sql, sizeof sql, PURGE_SPARING_STATEMENT, oldest);
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return;
    if (list_table_exists(db) != 0) return;
    snprintf(sql, sizeof sql, PURGE_STATEMENT, oldest);
    char* raw_error = nullptr;
    sqlite3_exec(db, sql, nullptr, nullptr, &raw_error);
    error_text ignored(raw_error);
}

sqlite3* cache_database() {
    return database.load();
}

int cache_list_save(const std::vector<listed_item>& rows) {
    statement insert = prepare(LIST_INSERT_STATEMENT);
    if (!insert) return database.load() ? -1 : 0;
    sqlite3* db = sqlite3_db_handle(insert.get());
    // One transaction: another program reads the old list or the new one, never a part.
    if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
    bool done = sqlite3_exec(db, "delete from item_list", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (size_t i = 0; done && i < rows.size(); i++) {
        sqlite3_reset(insert.get());
        sqlite3_bind_int64(insert.get(), 1, static_cast<long long>(i));
        bind_text(insert.get(), 2, rows[i].id);
        bind_text(insert.get(), 3, rows[i].title);
        bind_text(insert.get(), 4, rows[i].price);
        done = sqlite3_step(insert.get()) == STEP_DONE;
    }
    if (done && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK) return 1;
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    return -1;
}

int cache_list_load(std::vector<listed_item>* rows) {
    rows->clear();
    statement select = prepare(LIST_SELECT_STATEMENT);
    if (!select) return database.load() ? -1 : 0;
    int step = STEP_ROW;
    while ((step = sqlite3_step(select.get())) == STEP_ROW) {
        rows->push_back({column_text(select.get(), 0), column_text(select.get(), 1),
                         column_text(select.get(), 2)});
        if (read_failed(select.get())) break;
    }
    if (step == STEP_DONE) return 1;
    rows->clear();
    return -1;
}

void cache_close() {
    sqlite3* db = database.exchange(nullptr);
    if (db) sqlite3_close_v2(db);
}

int cache_lookup(const char* id, char* title, size_t title_size, char* price, size_t price_size,
                 long long* at_time) {
    return select_by_id(LOOKUP_STATEMENT, id, [&](sqlite3_stmt* s) {
        copy_cut(column_text(s, 0), title, title_size);
        copy_cut(column_text(s, 1), price, price_size);
        if (at_time) *at_time = sqlite3_column_int64(s, 2);
    });
}

int cache_is_fresh(long long at_time) {
    return static_cast<long long>(clock_now()) - at_time < CACHE_FRESH_SECONDS ? 1 : 0;
}

int cache_delete_item(const char* id) {
    statement s = prepare(DELETE_STATEMENT);
    if (!s) return 0;
    bind_text(s.get(), 1, id);
    return sqlite3_step(s.get()) == STEP_DONE ? 1 : -1;
}

namespace {

// Binds the 36 values of the insert statement.
void bind_record(sqlite3_stmt* st, const item_record& r) {
    const std::string* texts[] = {
        &r.title,      &r.location_state,    &r.location_city, &r.item_type,
        &r.price,      &r.auction_increment, &r.description,   &r.cateProps,
        &r.props_name, &r.picture,           &r.prop_img,      &r.skuProps,
        &r.inputPids,  &r.inputValues,       &r.propAlias,     &r.auto_fill,
        &r.num_id,     &r.is_xinpin,         &r.foodparame,    &r.features,
        &r.item_size,  &r.item_weight,       &r.wireless_desc, &r.subtitle,
        &r.picture2,   &r.description2,      &r.wireless_desc2};
    const int text_positions[] = {1,  4,  5,  6,  7,  8,  15, 16, 17, 18, 19, 20, 21, 22,
                                  23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36};
    static_assert(sizeof text_positions / sizeof text_positions[0] == 27);
    for (int i = 0; i < 27; i++) bind_text(st, text_positions[i], *texts[i]);
    const long long integers[] = {
        r.cid,          r.stuff_status,   r.num,          r.valid_thru, r.has_invoice,
        r.has_warranty, r.approve_status, r.has_showcase, r.atTime};
    const int integer_positions[] = {2, 3, 9, 10, 11, 12, 13, 14, 33};
    for (int i = 0; i < 9; i++) sqlite3_bind_int64(st, integer_positions[i], integers[i]);
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

int cache_insert_item(const item_record& r) {
    return cache_insert_item_with(r, nullptr);
}

int cache_insert_item_with(const item_record& r,
                           const std::function<bool(sqlite3* db, long long rowid)>& also) {
    return cache_insert_items_with(
        {&r}, [&also](sqlite3* db, size_t, long long rowid) { return !also || also(db, rowid); });
}

int cache_insert_items_with(
    const std::vector<const item_record*>& records,
    const std::function<bool(sqlite3* db, size_t index, long long rowid)>& also) {
    statement remove = prepare(DELETE_STATEMENT);
    statement insert = prepare(INSERT_STATEMENT);
    if (!remove || !insert) return 0;
    sqlite3* db = sqlite3_db_handle(insert.get());
    // Immediate: the write lock is taken (or waited for) before the delete, so that two
    // programs storing the same item one after the other leave the newer row alone.
    if (!exec(db, "begin immediate")) return -1;
    bool stored = true;
    for (size_t i = 0; stored && i < records.size(); i++) {
        sqlite3_reset(remove.get());
        sqlite3_reset(insert.get());
        bind_text(remove.get(), 1, records[i]->num_id);
        bind_record(insert.get(), *records[i]);
        stored = sqlite3_step(remove.get()) == STEP_DONE &&
                 sqlite3_step(insert.get()) == STEP_DONE &&
                 (!also || also(db, i, sqlite3_last_insert_rowid(db)));
    }
    if (stored && exec(db, "commit")) return 1;
    exec(db, "rollback");
    return -1;
}

int cache_read_sources(const char* id, cache_sources* out) {
    return select_by_id(SOURCES_STATEMENT, id, [&](sqlite3_stmt* s) {
        out->picture = column_text(s, 0);
        out->prop_img = column_text(s, 1);
        out->description = column_text(s, 2);
        out->wireless_desc = column_text(s, 3);
    });
}

int cache_read_descriptions(const char* id, std::string* description, std::string* wireless_desc) {
    return select_by_id(DESCRIPTIONS_STATEMENT, id, [&](sqlite3_stmt* s) {
        *description = column_text(s, 0);
        *wireless_desc = column_text(s, 1);
    });
}

int cache_store_rewritten(const char* picture2, const char* description2,
                          const char* wireless_desc2, const char* id) {
    statement s = prepare(STORE_STATEMENT);
    if (!s) return 0;
    bind_text(s.get(), 1, picture2);
    bind_text(s.get(), 2, description2);
    bind_text(s.get(), 3, wireless_desc2);
    bind_text(s.get(), 4, id);
    return sqlite3_step(s.get()) == STEP_DONE ? 1 : -1;
}

namespace {

int export_ids_per_statement = 0;  // 0: as many as the connection binds

// Ids one statement of the export select may bind: the connection's limit, or a lower one set
// for a test.
size_t ids_per_statement() {
    sqlite3* db = database.load();
    const int limit = db ? sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 1;
    if (export_ids_per_statement > 0 && export_ids_per_statement < limit)
        return static_cast<size_t>(export_ids_per_statement);
    return static_cast<size_t>(limit > 0 ? limit : 1);
}

// The export select for ids[first, first + count). Rows read, -1 when not prepared or when a
// step or a value could not be read.
int read_export_slice(const std::vector<std::string>& ids, size_t first, size_t count,
                      void (*row)(void* context, const char* const* columns), void* context) {
    std::string sql = EXPORT_STATEMENT_HEAD;
    for (size_t i = 0; i < count; i++) sql += i == 0 ? "?" : ",?";
    sql += EXPORT_STATEMENT_TAIL;
    statement s = prepare(sql.c_str());
    if (!s) return -1;
    for (size_t i = 0; i < count; i++) bind_text(s.get(), static_cast<int>(i + 1), ids[first + i]);
    int rows = 0;
    const char* columns[CACHE_EXPORT_COLUMNS];
    int step;
    while ((step = sqlite3_step(s.get())) == STEP_ROW) {
        for (int c = 0; c < CACHE_EXPORT_COLUMNS; c++) {
            const unsigned char* text = sqlite3_column_text(s.get(), c);
            // No text for a value that is not NULL: its conversion could not allocate.
            if (!text && sqlite3_column_type(s.get(), c) != SQLITE_NULL) return -1;
            columns[c] = text ? reinterpret_cast<const char*>(text) : "";
        }
        if (row) row(context, columns);
        rows++;
    }
    // A step that failed (memory, disk, lock) ends the rows early: the rows read are not all.
    return step == STEP_DONE ? rows : -1;
}

}  // namespace

void cache_set_export_ids_per_statement(int ids) {
    export_ids_per_statement = ids > 0 ? ids : 0;
}

int cache_read_for_export(const std::vector<std::string>& ids,
                          void (*row)(void* context, const char* const* columns), void* context) {
    const size_t slice = ids.size() ? ids_per_statement() : 1;
    if (ids.size() <= slice) return read_export_slice(ids, 0, ids.size(), row, context);
    // More ids than one statement binds (a list of tens of thousands of items): one statement
    // per slice, each id in one slice only, so that an item is still exported once.
    std::vector<std::string> distinct;
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids)
        if (seen.insert(id).second) distinct.push_back(id);
    int rows = 0;
    for (size_t first = 0; first < distinct.size(); first += slice) {
        const int read = read_export_slice(distinct, first,
                                           std::min(slice, distinct.size() - first), row, context);
        if (read < 0) return -1;
        rows += read;
    }
    return rows;
}
