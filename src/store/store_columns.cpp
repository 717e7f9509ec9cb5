#include "store/store_columns.h"

#include "store/statement.h"

const store_column STORE_COLUMNS[STORE_COLUMN_COUNT] = {
    {"title", "text", &item_record::title, nullptr, &stored_item::title},
    {"cid", "text", nullptr, &item_record::cid, &stored_item::cid},
    {"stuff_status", "text", nullptr, &item_record::stuff_status, &stored_item::stuff_status},
    {"location_state", "text", &item_record::location_state, nullptr, &stored_item::location_state},
    {"location_city", "text", &item_record::location_city, nullptr, &stored_item::location_city},
    {"item_type", "text", &item_record::item_type, nullptr, &stored_item::item_type},
    {"price", "text", &item_record::price, nullptr, &stored_item::price},
    {"auction_increment", "text", &item_record::auction_increment, nullptr,
     &stored_item::auction_increment},
    {"num", "text", nullptr, &item_record::num, &stored_item::num},
    {"valid_thru", "text", nullptr, &item_record::valid_thru, &stored_item::valid_thru},
    {"has_invoice", "text", nullptr, &item_record::has_invoice, &stored_item::has_invoice},
    {"has_warranty", "text", nullptr, &item_record::has_warranty, &stored_item::has_warranty},
    {"approve_status", "text", nullptr, &item_record::approve_status, &stored_item::approve_status},
    {"has_showcase", "text", nullptr, &item_record::has_showcase, &stored_item::has_showcase},
    {"description", "text", &item_record::description, nullptr, &stored_item::description},
    {"cateProps", "text", &item_record::cateProps, nullptr, &stored_item::cateProps},
    {"props_name", "text", &item_record::props_name, nullptr, &stored_item::props_name},
    {"picture", "text", &item_record::picture, nullptr, &stored_item::picture},
    {"prop_img", "text", &item_record::prop_img, nullptr, &stored_item::prop_img},
    {"skuProps", "text", &item_record::skuProps, nullptr, &stored_item::skuProps},
    {"inputPids", "text", &item_record::inputPids, nullptr, &stored_item::inputPids},
    {"inputValues", "text", &item_record::inputValues, nullptr, &stored_item::inputValues},
    {"propAlias", "text", &item_record::propAlias, nullptr, &stored_item::propAlias},
    {"auto_fill", "text", &item_record::auto_fill, nullptr, &stored_item::auto_fill},
    {"num_id", "text", &item_record::num_id, nullptr, &stored_item::num_id},
    {"is_xinpin", "text", &item_record::is_xinpin, nullptr, &stored_item::is_xinpin},
    {"foodparame", "text", &item_record::foodparame, nullptr, &stored_item::foodparame},
    {"features", "text", &item_record::features, nullptr, &stored_item::features},
    {"item_size", "text", &item_record::item_size, nullptr, &stored_item::item_size},
    {"item_weight", "text", &item_record::item_weight, nullptr, &stored_item::item_weight},
    {"wireless_desc", "text", &item_record::wireless_desc, nullptr, &stored_item::wireless_desc},
    {"subtitle", "text", &item_record::subtitle, nullptr, &stored_item::subtitle},
    {"atTime", "INTEGER", nullptr, &item_record::atTime, &stored_item::atTime},
    {"picture2", "text", &item_record::picture2, nullptr, &stored_item::picture2},
    {"description2", "text", &item_record::description2, nullptr, &stored_item::description2},
    {"wireless_desc2", "text", &item_record::wireless_desc2, nullptr, &stored_item::wireless_desc2},
};

std::string store_create_statement() {
    std::string sql = "create table cache(id INTEGER PRIMARY KEY";
    for (const store_column& c : STORE_COLUMNS) sql = sql + ", " + c.name + " " + c.sql_type;
    return sql + ")";
}

std::string store_insert_statement() {
    std::string sql = "insert into cache(" + store_select_list() + ")values(";
    for (size_t i = 0; i < STORE_COLUMN_COUNT; i++) sql += i == 0 ? "?" : ", ?";
    return sql + ")";
}

std::string store_select_list() {
    std::string list;
    for (const store_column& c : STORE_COLUMNS)
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    return list;
}

void store_bind_record(sqlite3_stmt* s, const item_record& record) {
    for (size_t i = 0; i < STORE_COLUMN_COUNT; i++) {
        const store_column& c = STORE_COLUMNS[i];
        const int parameter = static_cast<int>(i) + 1;
        if (c.text)
            bind_text(s, parameter, record.*c.text);
        else
            sqlite3_bind_int64(s, parameter, record.*c.number);
    }
}

bool store_read_columns(sqlite3_stmt* s, stored_item* out) {
    for (size_t i = 0; i < STORE_COLUMN_COUNT; i++) {
        const int column = static_cast<int>(i);
        const unsigned char* text = sqlite3_column_text(s, column);
        // No text for a value that is not NULL: its conversion could not allocate.
        if (!text && sqlite3_column_type(s, column) != SQLITE_NULL) return false;
        (*out).*STORE_COLUMNS[i].stored = text ? reinterpret_cast<const char*>(text) : "";
    }
    return true;
}
