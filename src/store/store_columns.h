// The columns of the `cache` table, once: each with its name, its SQL type, the member of the
// record that fills it and the member of the stored item it is read into. The table's CREATE,
// its INSERT, its SELECT and the binding are all made from this list, so a column is added here
// and nowhere else.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

#include "model/item_record.h"
#include "model/stored_item.h"

struct store_column {
    const char* name;
    const char* sql_type;              // as the CREATE names it
    std::string item_record::*text;    // the record's text, or null
    long long item_record::*number;    // the record's number, or null
    std::string stored_item::*stored;  // where a read puts it
};

// The columns after the row id, in insert order (`title` .. `wireless_desc2`).
inline constexpr size_t STORE_COLUMN_COUNT = 36;
extern const store_column STORE_COLUMNS[STORE_COLUMN_COUNT];

// "create table cache(id INTEGER PRIMARY KEY, title text, ...)".
std::string store_create_statement();
// "insert into cache(title, ...)values(?, ...)", one parameter per column in order.
std::string store_insert_statement();
// "title, cid, ..." for a select that store_read_columns reads.
std::string store_select_list();

// Binds the record's values to parameters 1 .. STORE_COLUMN_COUNT of the insert.
void store_bind_record(sqlite3_stmt* s, const item_record& record);
// Reads columns 0 .. STORE_COLUMN_COUNT-1 of the row in hand, selected with store_select_list.
// False when a value could not be read (memory): `out` must not pass for the row then.
bool store_read_columns(sqlite3_stmt* s, stored_item* out);
