// The package's item line, until the package has a reader of its own: a cache row with field
// values from the input, written by the package writer, read back from the file with a minimal
// splitter. The line has the 60 fields, each the value its column form makes of the row.
// Parts: the row's texts in the order of `text_fields` below.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "model/item_list.h"
#include "model/item_values.h"
#include "model/line_check.h"
#include "model/sku_text.h"
#include "package/custom_property.h"
#include "package/package_columns.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/store.h"
#include "support.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

std::string item_record::*const text_fields[] = {
    &item_record::title,          &item_record::location_state, &item_record::location_city,
    &item_record::price,          &item_record::cateProps,      &item_record::props_name,
    &item_record::skuProps,       &item_record::inputPids,      &item_record::inputValues,
    &item_record::propAlias,      &item_record::num_id,         &item_record::foodparame,
    &item_record::features,       &item_record::item_size,      &item_record::item_weight,
    &item_record::subtitle,       &item_record::picture2,       &item_record::description2,
    &item_record::wireless_desc2,
};
constexpr size_t TEXT_FIELDS = sizeof text_fields / sizeof text_fields[0];

// The cache's texts of the export columns, in their order.
std::vector<std::string> export_values(const item_record& r) {
    std::vector<std::string> v(EXP_WIRELESS_DESC2 + 1);
    v[EXP_TITLE] = r.title;
    v[EXP_CID] = std::to_string(r.cid);
    v[EXP_STUFF_STATUS] = std::to_string(r.stuff_status);
    v[EXP_LOCATION_STATE] = r.location_state;
    v[EXP_LOCATION_CITY] = r.location_city;
    v[EXP_ITEM_TYPE] = r.item_type;
    v[EXP_PRICE] = price_as_written(r.price);  // zeros past two decimals are not written
    v[EXP_AUCTION_INCREMENT] = r.auction_increment;
    v[EXP_NUM] = std::to_string(r.num);
    v[EXP_VALID_THRU] = std::to_string(r.valid_thru);
    v[EXP_HAS_INVOICE] = std::to_string(r.has_invoice);
    v[EXP_HAS_WARRANTY] = std::to_string(r.has_warranty);
    v[EXP_APPROVE_STATUS] = std::to_string(r.approve_status);
    v[EXP_HAS_SHOWCASE] = std::to_string(r.has_showcase);
    v[EXP_CATE_PROPS] = r.cateProps;
    v[EXP_PROPS_NAME] = r.props_name;
    v[EXP_SKU_PROPS] = sku_prices_as_written(r.skuProps);
    v[EXP_INPUT_PIDS] = r.inputPids;
    v[EXP_INPUT_VALUES] = r.inputValues;
    v[EXP_PROP_ALIAS] = r.propAlias;
    v[EXP_AUTO_FILL] = r.auto_fill;
    v[EXP_NUM_ID] = r.num_id;
    v[EXP_IS_XINPIN] = r.is_xinpin;
    v[EXP_FOODPARAME] = r.foodparame;
    v[EXP_FEATURES] = r.features;
    v[EXP_ITEM_SIZE] = r.item_size;
    v[EXP_ITEM_WEIGHT] = r.item_weight;
    v[EXP_SUBTITLE] = r.subtitle;
    v[EXP_PICTURE2] = r.picture2;
    v[EXP_DESCRIPTION2] = r.description2;
    v[EXP_WIRELESS_DESC2] = r.wireless_desc2;
    return v;
}

std::string unquoted_form(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n' || c == '"') c = ' ';
    return out;
}

// What field `i` of the line must read as, once its quotes are taken off.
std::string expected_field(int i, const std::vector<std::string>& values,
                           const std::string& custom) {
    const package_column& column = package_columns[i];
    const std::string value = column.source == EXP_NONE ? "" : values[column.source];
    switch (column.form) {
        case column_form::raw:
            return unquoted_form(value);
        case column_form::constant:
        case column_form::constant_quoted:
            return column.constant;
        case column_form::nothing:
            return "";
        case column_form::custom:
            return custom;
        case column_form::one_line: {
            std::string out = value;
            for (char& c : out)
                if (c == '\t' || c == '\r' || c == '\n') c = ' ';
            return out;
        }
        case column_form::doubled:
        case column_form::properties:
        case column_form::wireless:
            break;
    }
    return value;
}

// The minimal reader of one item line: TAB-separated fields, a field opened by '"' runs to the
// '"' not doubled. False when the line does not split cleanly.
bool split_line(const std::string& line, std::vector<std::string>* fields) {
    size_t at = 0;
    for (;;) {
        std::string field;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at >= line.size()) return false;
                if (line[at] != '"') {
                    field += line[at];
                } else if (at + 1 < line.size() && line[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
        } else {
            while (at < line.size() && line[at] != '\t') {
                if (line[at] == '"') return false;
                field += line[at++];
            }
        }
        fields->push_back(field);
        if (at == line.size()) return true;
        if (line[at] != '\t') return false;
        ++at;
    }
}

// The GBK text of the package file (UCS-2LE after a byte-order mark).
std::string package_text(const std::string& path) {
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    fclose(file);
    FUZZ_CHECK(bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE');
    std::string text(bytes.size(), '\0');
    size_t produced = 0;
    FUZZ_CHECK(text_convert("UCS-2LE", "gbk", bytes.data() + 2, bytes.size() - 2, text.data(),
                            text.size(), &produced) >= 0);
    text.resize(produced);
    return text;
}

// A value as the cache keeps it and the file can carry it: GBK without NUL, every character
// one that converts (the package's conversion drops the others).
std::string carried(std::string_view bytes) {
    return gbk_from_utf8(utf8_from_gbk(fuzz_text(bytes).c_str()).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static store* items = [] {
        auto* opened = new store;
        FUZZ_CHECK(opened->open(fuzz_scratch_dir().c_str()) == 1);
        return opened;
    }();
    const std::string path = fuzz_scratch_dir() + "/package.csv";
    std::vector<std::string> parts = fuzz_parts(data, size, TEXT_FIELDS);
    item_record record;
    for (size_t i = 0; i < TEXT_FIELDS; ++i) record.*text_fields[i] = carried(parts[i]);
    // The list's id field holds the cache key; longer ids never reach the list.
    record.num_id = gbk_prefix(record.num_id, LIST_ID_BYTES);
    FUZZ_CHECK(store_insert_item(*items, record) == 1);

    // As an export hands a finished item to the writer: its row read back from the store.
    stored_item row;
    FUZZ_CHECK(store_read_item(*items, record.num_id.c_str(), &row) == 1);
    package_write_request request;
    request.path = path;
    const package_write_result result = write_data_package(request, {{&row, nullptr}});
    FUZZ_CHECK(result.result == 1);
    const int written = result.lines;
    FUZZ_CHECK(store_delete_item(*items, record.num_id.c_str()) >= 0);

    const std::string text = package_text(path);
    const std::string head = gbk_from_utf8(package_head_utf8().c_str());
    FUZZ_CHECK(text.compare(0, head.size(), head) == 0);
    const std::vector<std::string> values = export_values(record);
    const std::string custom = custom_property_text(
        values[EXP_TITLE].c_str(), values[EXP_PROPS_NAME].c_str(), values[EXP_INPUT_PIDS].c_str(),
        values[EXP_INPUT_VALUES].c_str(), nullptr, nullptr);
    // With the rules unchanged the values are checked as they are.
    line_refusal refusal;
    const bool refused =
        check_line_values(values[EXP_CID].c_str(), values[EXP_PRICE].c_str(),
                          values[EXP_NUM].c_str(), values[EXP_SKU_PROPS].c_str(), &refusal) != 1;
    if (written == 0) {
        // Refused for a value the seller tool cannot take or for its size, and then nothing of
        // it is in the file.
        FUZZ_CHECK(text.size() == head.size());
        FUZZ_CHECK(refused || custom.size() > CUSTOM_PROPERTY_LIMIT ||
                   size > PACKAGE_LINE_LIMIT / 4);
        return 0;
    }
    FUZZ_CHECK(!refused);
    FUZZ_CHECK(written == 1);
    FUZZ_CHECK(text.back() == '\n');
    // Quoted values keep their line breaks: the line ends where its 60th field does.
    const std::string line = text.substr(head.size(), text.size() - head.size() - 1);
    std::vector<std::string> fields;
    FUZZ_CHECK(split_line(line, &fields));
    FUZZ_CHECK(fields.size() == PACKAGE_COLUMNS);
    for (int i = 0; i < PACKAGE_COLUMNS; ++i)
        FUZZ_CHECK(fields[static_cast<size_t>(i)] == expected_field(i, values, custom));
    return 0;
}
