#include "package/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/export_rules.h"
#include "model/item_values.h"
#include "model/line_check.h"
#include "model/rule_columns.h"
#include "model/sku_text.h"
#include "package/custom_property.h"
#include "package/export_head.h"
#include "package/package_columns.h"
#include "package/package_line_source.h"
#include "store/package_sources.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/text.h"

namespace {

constexpr unsigned PACKAGE_FILE_MODE = 0666;  // less the umask, as any new file

enum write_error { WRITE_OK, WRITE_CONVERT, WRITE_IO };

struct package_file {
    const package_write_request& request;
    replace_output* file = nullptr;  // the temporary the package is written into
    std::vector<std::string>& log;   // the result's log lines
    std::string line;                // GBK text of the block being composed
    std::vector<char> wide;          // its UCS-2LE form
    write_error error = WRITE_OK;    // the first error wins; later rows are not written
    int lines = 0;                   // item lines written
    export_head head;                // of the file and of each line
};

// How the column of a key no head of ours knows is written back: as the package had it, quoted
// only where the value needs it.
const package_column EXTRA_COLUMN = {"", "", column_form::nothing, EXP_NONE, nullptr};

void append_quoted(std::string& line, const char* value) {
    line += '"';
    line += value;
    line += '"';
}

// An unquoted value: the bytes that would end the field, the line or start a quoted field
// become spaces.
void append_raw(std::string& line, const char* value) {
    for (const char* c = value; *c; c++)
        line += (*c == '\t' || *c == '\r' || *c == '\n' || *c == '"') ? ' ' : *c;
}

void append_doubled(std::string& line, const char* value, bool one_line = false) {
    line += '"';
    for (const char* c = value; *c; c++) {
        if (*c == '"') line += '"';
        line += one_line && (*c == '\t' || *c == '\r' || *c == '\n') ? ' ' : *c;
    }
    line += '"';
}

// Converts `text` (GBK) to UCS-2LE and writes it.
write_error write_block(package_file& out, const std::string& text) {
    out.wide.resize(text.size() * 2 + 2);
    size_t produced = 0;
    int result = text_convert("gbk", "UCS-2LE", text.data(), text.size(), out.wide.data(),
                              out.wide.size(), &produced);
    // Unconvertible characters are dropped; only a conversion that yields nothing fails.
    if (result < 0 && produced == 0 && !text.empty()) return WRITE_CONVERT;
    if (!out.file->put(out.wide.data(), produced)) return WRITE_IO;
    return WRITE_OK;
}

// Composes the item line of one cache row (`source`: its package row, or null for an item of
// the vendor); 0 when it exceeds its limits.
int compose_line(package_file& out, const char* const* c, const package_source* source) {
    const std::string custom =
        custom_property_text(c[EXP_TITLE], c[EXP_PROPS_NAME], c[EXP_INPUT_PIDS],
                             c[EXP_INPUT_VALUES], out.request.property_filter, &out.log);
    if (custom.size() > CUSTOM_PROPERTY_LIMIT) return 0;
    std::string& line = out.line;
    line.clear();
    for (int i = 0; i < out.head.columns; i++) {
        const package_column& column = package_columns[i];
        const char* value = column.source == EXP_NONE ? "" : c[column.source];
        if (i > 0) line += '\t';
        const std::string* kept = source && !column_changed_by_export(i)
                                      ? package_source_value(*source, column.key)
                                      : nullptr;
        if (kept) {
            append_package_value(line, column, *kept);
            continue;
        }
        switch (column.form) {
            case column_form::raw:
                append_raw(line, value);
                break;
            case column_form::doubled:
                append_doubled(line, value);
                break;
            case column_form::one_line:
                append_doubled(line, value, true);
                break;
            case column_form::constant:
                line += column.constant;
                break;
            case column_form::constant_quoted:
                append_quoted(line, column.constant);
                break;
            case column_form::nothing:
                break;
            case column_form::properties:
                append_doubled(line, out.request.options.properties ? value : "");
                break;
            case column_form::wireless:
                append_doubled(line, out.request.options.wireless_desc ? value : "");
                break;
            case column_form::custom:
                append_doubled(line, custom.c_str());
                break;
        }
    }
    // An item of the vendor, or of a package without the column, has nothing there.
    for (const extra_column& extra : out.head.extras) {
        line += '\t';
        const std::string* kept =
            source ? package_source_value(*source, extra.key.c_str()) : nullptr;
        if (kept) append_package_value(line, EXTRA_COLUMN, *kept);
    }
    line += '\n';
    return line.size() <= PACKAGE_LINE_LIMIT ? 1 : 0;
}

// The stored columns a line is composed of, in the order of export_column.
constexpr int EXPORT_COLUMN_COUNT = EXP_WIRELESS_DESC2 + 1;
std::string stored_item::*const EXPORT_SOURCES[EXPORT_COLUMN_COUNT] = {
    &stored_item::title,
    &stored_item::cid,
    &stored_item::stuff_status,
    &stored_item::location_state,
    &stored_item::location_city,
    &stored_item::item_type,
    &stored_item::price,
    &stored_item::auction_increment,
    &stored_item::num,
    &stored_item::valid_thru,
    &stored_item::has_invoice,
    &stored_item::has_warranty,
    &stored_item::approve_status,
    &stored_item::has_showcase,
    &stored_item::cateProps,
    &stored_item::props_name,
    &stored_item::skuProps,
    &stored_item::inputPids,
    &stored_item::inputValues,
    &stored_item::propAlias,
    &stored_item::auto_fill,
    &stored_item::num_id,
    &stored_item::is_xinpin,
    &stored_item::foodparame,
    &stored_item::features,
    &stored_item::item_size,
    &stored_item::item_weight,
    &stored_item::subtitle,
    &stored_item::picture2,
    &stored_item::description2,
    &stored_item::wireless_desc2,
};

// The row with the export rules applied to the columns they name, logging what they report.
// `values` points into `columns` and `ruled`.
void apply_rules(package_file& out, const char* const* columns, ruled_columns* ruled,
                 const char** values) {
    std::copy(columns, columns + EXPORT_COLUMN_COUNT, values);
    if (!out.request.rules) return;
    apply_export_rules(*out.request.rules, columns[EXP_TITLE], columns[EXP_PRICE], columns[EXP_NUM],
                       columns[EXP_SKU_PROPS], ruled, &out.log);
    values[EXP_TITLE] = ruled->title.c_str();
    values[EXP_PRICE] = ruled->price.c_str();
    values[EXP_NUM] = ruled->num.c_str();
    values[EXP_SKU_PROPS] = ruled->sku_props.c_str();
}

void write_row(package_file& out, const char* const* row, const package_source* source) {
    if (out.error != WRITE_OK) return;
    ruled_columns ruled;
    const char* columns[EXPORT_COLUMN_COUNT];
    apply_rules(out, row, &ruled, columns);
    line_refusal refusal;
    if (!check_line_values(columns[EXP_CID], columns[EXP_PRICE], columns[EXP_NUM],
                           columns[EXP_SKU_PROPS], &refusal)) {
        out.log.push_back(gbk_printf("%s @ 宝贝数据中的 %s %s，未写入数据包: %s",
                                     log_excerpt(columns[EXP_TITLE]).c_str(), refusal.field.c_str(),
                                     gbk_from_utf8(refusal.reason.c_str()).c_str(),
                                     log_excerpt(refusal.value).c_str()));
        return;
    }
    // The seller tool takes two decimals: zeros past them are not written.
    const std::string price = price_as_written(columns[EXP_PRICE]);
    const std::string skus = sku_prices_as_written(columns[EXP_SKU_PROPS]);
    columns[EXP_PRICE] = price.c_str();
    columns[EXP_SKU_PROPS] = skus.c_str();
    if (!compose_line(out, columns, source)) {
        out.log.push_back(gbk_printf("%s @ 宝贝数据超出数据包一行的长度限制，未写入数据包。",
                                     log_excerpt(columns[EXP_TITLE]).c_str()));
        return;
    }
    out.error = write_block(out, out.line);
    if (out.error == WRITE_OK) out.lines++;
}

std::string write_failure(write_error error) {
    return gbk_from_utf8(error == WRITE_CONVERT ? "生成淘宝数据包失败：iconv()转码出错了。"
                                                : "生成淘宝数据包失败：写入文件出错。");
}

// The head of the items: the configured one, widened where their packages' values need it
// (logged).
export_head choose_head(package_file& out, const std::vector<package_line_item>& items) {
    export_head_chooser chooser(out.request.options.columns == PACKAGE_COLUMNS_67
                                    ? PACKAGE_KNOWN_COLUMNS
                                    : PACKAGE_COLUMNS);
    for (const package_line_item& item : items)
        if (item.source)
            chooser.add_item(item.source->keys, item.source->captions, item.source->fields);
    for (const std::string& line : chooser.log_lines())
        out.log.push_back(gbk_from_utf8(line.c_str()));
    return chooser.head();
}

// Writes the mark, the head and the lines of the items. The box text (GBK) of the first
// failure, or "".
std::string write_contents(package_file& out, const std::vector<package_line_item>& items) {
    static const unsigned char mark[2] = {0xFF, 0xFE};
    if (!out.file->put(mark, sizeof mark)) return write_failure(WRITE_IO);
    out.head = choose_head(out, items);
    const write_error error = write_block(out, gbk_from_utf8(export_head_utf8(out.head).c_str()));
    if (error != WRITE_OK) return write_failure(error);
    std::unordered_set<const stored_item*> written;
    for (const package_line_item& item : items) {
        if (!item.row || !written.insert(item.row).second) continue;
        const char* columns[EXPORT_COLUMN_COUNT];
        for (int c = 0; c < EXPORT_COLUMN_COUNT; c++)
            columns[c] = ((*item.row).*EXPORT_SOURCES[c]).c_str();
        write_row(out, columns, item.source);
        if (out.error != WRITE_OK) break;
    }
    return out.error == WRITE_OK ? "" : write_failure(out.error);
}

}  // namespace

package_write_result write_data_package(const package_write_request& request,
                                        const std::vector<package_line_item>& items) {
    static_assert(PACKAGE_COLUMNS_60 == PACKAGE_COLUMNS &&
                  PACKAGE_COLUMNS_67 == PACKAGE_KNOWN_COLUMNS);
    package_write_result result;
    package_file out{request, nullptr, result.log, {}, {}, WRITE_OK, 0, {}};
    std::string failure;
    const auto contents = [&](replace_output& file) {
        out.file = &file;
        failure = write_contents(out, items);
        return failure.empty();
    };
    // Written whole under "<path>.part-PID-N" beside it, then renamed over it. Nothing of a
    // failed attempt is left when the result says so.
    const replace_result written =
        replace_file_whole(request.path.c_str(), ".part-", PACKAGE_FILE_MODE, false, contents);
    if (!written.replaced) {
        result.failure =
            written.failed_at == replace_step::create
                ? gbk_printf("fopen() error!\n\n%s", gbk_from_utf8(request.path.c_str()).c_str())
            : failure.empty() ? write_failure(WRITE_IO)
                              : failure;
        return result;
    }
    result.result = 1;
    result.lines = out.lines;
    return result;
}
