#include "acquire/cache.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "acquire/item_record.h"
#include "common/frontend.h"
#include "util/clock.h"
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
const char* const LOOKUP_STATEMENT =
    "select title,price,atTime from cache where num_id=? limit 0,1";
const char* const DELETE_STATEMENT = "delete from cache where num_id=?";
const char* const SOURCES_STATEMENT =
    "select picture, prop_img, description, wireless_desc from cache where num_id=? limit 0,1";
const char* const DESCRIPTIONS_STATEMENT =
    "select description, wireless_desc from cache where num_id=? limit 0,1";
const char* const STORE_STATEMENT =
    "update cache set picture2=?, description2=?, wireless_desc2=? where num_id=?";
const char* const EXPORT_STATEMENT_HEAD =
    "select title, cid, stuff_status, location_state, location_city, item_type, price, "
    "auction_increment, num, valid_thru, has_invoice, has_warranty, approve_status, has_showcase, "
    "cateProps, props_name, skuProps, inputPids, inputValues, propAlias, auto_fill, num_id, "
    "is_xinpin, foodparame, features, item_size, item_weight, subtitle, picture2, description2, "
    "wireless_desc2 from cache where num_id in (";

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

// A new file: open and create the table, or end the program.
sqlite3* open_new(const std::string& path) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        show_error_box(OPEN_FAILED, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        end_process_fatal();
        return nullptr;
    }
    char* raw_error = nullptr;
    if (sqlite3_exec(db, CREATE_STATEMENT, nullptr, nullptr, &raw_error) != SQLITE_OK) {
        error_text error(raw_error);
        show_error_box(CREATE_FAILED, error ? error.get() : sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        end_process_fatal();
        return nullptr;
    }
    return db;
}

// An existing file: open it, or say why not and go on without a connection. SQLite opens a
// foreign file lazily, so reading its schema is what shows that it is no database.
sqlite3* open_existing(const std::string& path) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    bool opened = sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK &&
                  sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr,
                               nullptr) == SQLITE_OK;
    if (!opened) {
        show_error_box(OPEN_FAILED, db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Runs a statement with one id bound and reads the columns of its first row.
template <typename read_row>
int select_by_id(const char* sql, const char* id, read_row read) {
    statement s = prepare(sql);
    if (!s) return -1;
    bind_text(s.get(), 1, id);
    if (sqlite3_step(s.get()) != STEP_ROW) return 0;
    read(s.get());
    return 1;
}

}  // namespace

int cache_open(const char* dir) {
    std::string path = std::string(dir ? dir : ".") + "/sql.db";
    bool is_new = !file_exists(path.c_str());
    sqlite3* db = is_new ? open_new(path) : open_existing(path);
    if (!db) return is_new ? -1 : 0;
    sqlite3* old = database.exchange(db);
    if (old) sqlite3_close_v2(old);
    cache_purge();
    return 1;
}

void cache_purge() {
    sqlite3* db = database.load();
    if (!db) return;
    char sql[96];
    snprintf(sql, sizeof sql, PURGE_STATEMENT,
             static_cast<long long>(clock_now()) - CACHE_FRESH_SECONDS);
    char* raw_error = nullptr;
    sqlite3_exec(db, sql, nullptr, nullptr, &raw_error);
    error_text ignored(raw_error);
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

int cache_insert_item(const item_record& r) {
    statement s = prepare(INSERT_STATEMENT);
    if (!s) return 0;
    sqlite3_stmt* st = s.get();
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
    return sqlite3_step(st) == STEP_DONE ? 1 : -1;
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

int cache_read_for_export(const std::vector<std::string>& ids,
                          void (*row)(void* context, const char* const* columns), void* context) {
    std::string sql = EXPORT_STATEMENT_HEAD;
    for (size_t i = 0; i < ids.size(); i++) sql += i == 0 ? "?" : ",?";
    sql += ")";
    statement s = prepare(sql.c_str());
    if (!s) return -1;
    for (size_t i = 0; i < ids.size(); i++) bind_text(s.get(), static_cast<int>(i + 1), ids[i]);
    int rows = 0;
    const char* columns[CACHE_EXPORT_COLUMNS];
    while (sqlite3_step(s.get()) == STEP_ROW) {
        for (int c = 0; c < CACHE_EXPORT_COLUMNS; c++) {
            const unsigned char* text = sqlite3_column_text(s.get(), c);
            columns[c] = text ? reinterpret_cast<const char*>(text) : "";
        }
        if (row) row(context, columns);
        rows++;
    }
    return rows;
}
