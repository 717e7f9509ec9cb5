#include "package/package_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/frontend.h"
#include "common/item_row.h"
#include "common/settings.h"
#include "model/item_values.h"
#include "model/rule_columns.h"
#include "package/custom_property.h"
#include "package/export_head.h"
#include "package/package_columns.h"
#include "package/package_line_source.h"
#include "store/item_rows.h"
#include "store/package_sources.h"
#include "store/store.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/text.h"

namespace {

constexpr unsigned PACKAGE_FILE_MODE = 0666;  // less the umask, as any new file

enum write_error { WRITE_OK, WRITE_CONVERT, WRITE_IO };

struct package_file {
    replace_output* file;  // the temporary the package is written into
    frontend* front;
    std::string line;                  // GBK text of the block being composed
    std::vector<char> wide;            // its UCS-2LE form
    write_error error = WRITE_OK;      // the first error wins; later rows are not written
    int lines = 0;                     // item lines written
    const export_rules* rules;         // null: the columns as the cache holds them
    int configured = PACKAGE_COLUMNS;  // the setting's generation
    export_head head;                  // of the file and of each line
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
    const std::string custom = custom_property_text(c[EXP_TITLE], c[EXP_PROPS_NAME],
                                                    c[EXP_INPUT_PIDS], c[EXP_INPUT_VALUES]);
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
                append_doubled(line,
                               out.front->get_check(control_id::option_properties) ? value : "");
                break;
            case column_form::wireless:
                append_doubled(line,
                               out.front->get_check(control_id::option_wireless_desc) ? value : "");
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
    if (!out.rules) return;
    std::vector<std::string> notes;
    apply_export_rules(*out.rules, columns[EXP_TITLE], columns[EXP_PRICE], columns[EXP_NUM],
                       columns[EXP_SKU_PROPS], ruled, &notes);
    for (const std::string& note : notes) out.front->status_log(note.c_str());
    values[EXP_TITLE] = ruled->title.c_str();
    values[EXP_PRICE] = ruled->price.c_str();
    values[EXP_NUM] = ruled->num.c_str();
    values[EXP_SKU_PROPS] = ruled->sku_props.c_str();
}

void write_row(void* context, const char* const* row) {
    package_file& out = *static_cast<package_file*>(context);
    if (out.error != WRITE_OK) return;
    ruled_columns ruled;
    const char* columns[EXPORT_COLUMN_COUNT];
    apply_rules(out, row, &ruled, columns);
    line_refusal refusal;
    if (!check_line_values(columns[EXP_CID], columns[EXP_PRICE], columns[EXP_NUM],
                           columns[EXP_SKU_PROPS], &refusal)) {
        out.front->status_log(gbk_printf("%s @ 宝贝数据中的 %s %s，未写入数据包: %s",
                                         log_excerpt(columns[EXP_TITLE]).c_str(),
                                         refusal.field.c_str(),
                                         gbk_from_utf8(refusal.reason.c_str()).c_str(),
                                         log_excerpt(refusal.value).c_str())
                                  .c_str());
        return;
    }
    package_source source;
    const int found = store_read_package_source(app_store(), columns[EXP_NUM_ID], &source);
    if (found < 0) {
        // Written from the cache's columns, a package's item would lose the columns only its
        // package has.
        out.front->status_log(gbk_printf("%s @ 宝贝的数据包来源读取失败，未写入数据包。",
                                         log_excerpt(columns[EXP_TITLE]).c_str())
                                  .c_str());
        return;
    }
    const bool from_package = found == 1;
    if (!compose_line(out, columns, from_package ? &source : nullptr)) {
        out.front->status_log(gbk_printf("%s @ 宝贝数据超出数据包一行的长度限制，未写入数据包。",
                                         log_excerpt(columns[EXP_TITLE]).c_str())
                                  .c_str());
        return;
    }
    out.error = write_block(out, out.line);
    if (out.error == WRITE_OK) out.lines++;
}

int fail(frontend* front, const std::string& text) {
    front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(), box_icon::error,
                       box_buttons::ok, text.c_str());
    front->end_process(-1);
    return -1;
}

std::string write_failure(write_error error) {
    return gbk_from_utf8(error == WRITE_CONVERT ? "生成淘宝数据包失败：iconv()转码出错了。"
                                                : "生成淘宝数据包失败：写入文件出错。");
}

std::vector<std::string> done_item_ids(frontend* front) {
    std::vector<std::string> ids;
    const int rows = front->list_row_count();
    for (int r = 0; r < rows; r++) {
        const item_row* row = front->list_row_at(r);
        if (row && row->package_state == item_export_state::done) ids.emplace_back(row->id);
    }
    return ids;
}

// The head of the items `ids`: the configured one, widened where their packages' values need
// it (logged).
export_head choose_head(const package_file& out, const std::vector<std::string>& ids) {
    export_head_chooser chooser(out.configured);
    package_source source;
    for (const std::string& id : ids)
        if (store_read_package_source(app_store(), id.c_str(), &source) == 1)
            chooser.add_item(source.keys, source.captions, source.fields);
    for (const std::string& line : chooser.log_lines())
        out.front->status_log(gbk_from_utf8(line.c_str()).c_str());
    return chooser.head();
}

// Writes the mark, the head and the lines of the done items. The box text (GBK) of the first
// failure, or "".
std::string write_contents(package_file& out) {
    static const unsigned char mark[2] = {0xFF, 0xFE};
    if (!out.file->put(mark, sizeof mark)) return write_failure(WRITE_IO);
    const std::vector<std::string> ids = done_item_ids(out.front);
    out.head = choose_head(out, ids);
    const write_error error = write_block(out, gbk_from_utf8(export_head_utf8(out.head).c_str()));
    if (error != WRITE_OK) return write_failure(error);
    if (ids.empty()) return "";
    // Each item once, in the order of the list.
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) continue;
        stored_item item;
        const int read = store_read_item(app_store(), id.c_str(), &item);
        if (read < 0) return "sqlite3_prepare() error";
        if (read == 0) continue;
        const char* columns[EXPORT_COLUMN_COUNT];
        for (int c = 0; c < EXPORT_COLUMN_COUNT; c++)
            columns[c] = (item.*EXPORT_SOURCES[c]).c_str();
        write_row(&out, columns);
    }
    return out.error == WRITE_OK ? "" : write_failure(out.error);
}

}  // namespace

int write_data_package(const char* path, int* items_written, const export_rules* rules) {
    frontend* front = app_frontend();
    if (items_written) *items_written = 0;
    package_file out{nullptr, front, {}, {}, WRITE_OK, 0, rules, PACKAGE_COLUMNS, {}};
    static_assert(PACKAGE_COLUMNS_60 == PACKAGE_COLUMNS &&
                  PACKAGE_COLUMNS_67 == PACKAGE_KNOWN_COLUMNS);
    if (settings().PACKAGE_COLUMNS == PACKAGE_KNOWN_COLUMNS) out.configured = PACKAGE_KNOWN_COLUMNS;
    std::string failure;
    const auto contents = [&out, &failure](replace_output& file) {
        out.file = &file;
        failure = write_contents(out);
        return failure.empty();
    };
    // Written whole under "<path>.part-PID-N" beside it, then renamed over it. Nothing of a
    // failed attempt is left when the box shows (end_process may not return).
    const replace_result written =
        replace_file_whole(path, ".part-", PACKAGE_FILE_MODE, false, contents);
    if (!written.replaced) {
        if (written.failed_at == replace_step::create)
            return fail(front, gbk_printf("fopen() error!\n\n%s", gbk_from_utf8(path).c_str()));
        return fail(front, failure.empty() ? write_failure(WRITE_IO) : failure);
    }
    if (items_written) *items_written = out.lines;
    return 1;
}
