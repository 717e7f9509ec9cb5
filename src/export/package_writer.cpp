/*
 * Writes the finished items as one UCS-2LE text file: a byte order mark, a head block, then one
 * tab-separated line per item. write_data_package collects the ids of the list rows marked done
 * and gives them to the cache reader with write_row as callback; compose_line builds the GBK line
 * and write_block converts and writes it. The package_file passed as context carries the stream,
 * the reused buffers and the first error between these calls. Failures end in fail, which shows a
 * box, calls end_process and yields -1.
 */
#include "export/package_writer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acquire/cache.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "export/custom_property.h"
#include "export/export_text.h"
#include "export/package_columns.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Closes the stream on the early error returns; the success path releases the pointer and closes
// by hand.
struct file_closer {
    void operator()(FILE* file) const { fclose(file); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

enum write_error { WRITE_OK, WRITE_CONVERT, WRITE_IO };

struct package_file {
    FILE* file;
    frontend* front;
    std::string line;              // GBK text of the block being composed
    std::vector<char> wide;        // its UCS-2LE form
    write_error error = WRITE_OK;  // the first error wins; later rows are not written
};

// Copies the value unchanged, so a quote inside it stays single, unlike in append_doubled.
void append_quoted(std::string& line, const char* value) {
    line += '"';
    line += value;
    line += '"';
}

// a"b becomes "a""b". Going byte by byte works in GBK because a second byte is never 0x22, the
// quote.
void append_doubled(std::string& line, const char* value) {
    line += '"';
    for (const char* c = value; *c; c++) {
        if (*c == '"') line += '"';
        line += *c;
    }
    line += '"';
}

// Converts `text` (GBK) to UCS-2LE and writes it.
write_error write_block(package_file& out, const std::string& text) {
    // A one-byte or two-byte GBK character becomes two bytes, so twice the input is enough: 10
    // bytes of text get 22. The extra 2 keep the buffer non-empty for empty text.
    out.wide.resize(text.size() * 2 + 2);
    size_t produced = 0;
    int result = text_convert("gbk", "UCS-2LE", text.data(), text.size(), out.wide.data(),
                              out.wide.size(), &produced);
    // Unconvertible characters are dropped; only a conversion that yields nothing fails.
    if (result < 0 && produced == 0 && !text.empty()) return WRITE_CONVERT;
    if (fwrite(out.wide.data(), 1, produced, out.file) != produced) return WRITE_IO;
    return WRITE_OK;
}

// Composes the item line of one cache row; 0 when it exceeds its limits.
int compose_line(package_file& out, const char* const* c) {
    const std::string custom = custom_property_text(c[EXP_TITLE], c[EXP_PROPS_NAME],
                                                    c[EXP_INPUT_PIDS], c[EXP_INPUT_VALUES]);
    // Returning here leaves the previous row's text in out.line, so the caller must not write the
    // line after a 0.
    if (custom.size() > CUSTOM_PROPERTY_LIMIT) return 0;
    std::string& line = out.line;
    line.clear();
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        const package_column& column = package_columns[i];
        // EXP_NONE marks a column without a source and must not be used as an index into the row.
        const char* value = column.source == EXP_NONE ? "" : c[column.source];
        // The tab is added before the form is looked at, so a column that writes nothing still
        // keeps its place.
        if (i > 0) line += '\t';
        switch (column.form) {
            case column_form::raw:
                line += value;
                break;
            case column_form::quoted:
                append_quoted(line, value);
                break;
            case column_form::doubled:
                append_doubled(line, value);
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
                // With the option off the field is still written, as an empty pair of quotes.
                append_quoted(line,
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
    line += '\n';
    // The limit counts GBK bytes before conversion, including the tabs and the newline.
    return line.size() <= PACKAGE_LINE_LIMIT ? 1 : 0;
}

// It returns nothing, so it cannot stop the reader; a write failure stays in out.error for
// write_data_package to find after the read. An item over the limits is logged and skipped without
// setting an error, and the package goes on.
void write_row(void* context, const char* const* columns) {
    package_file& out = *static_cast<package_file*>(context);
    if (out.error != WRITE_OK) return;
    if (!compose_line(out, columns)) {
        out.front->status_log(
            gbk_printf("%s @ 宝贝数据超出数据包一行的长度限制，未写入数据包。", columns[EXP_TITLE])
                .c_str());
        return;
    }
    out.error = write_block(out, out.line);
}

int fail(frontend* front, const std::string& text) {
    front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(), box_icon::error,
                       box_buttons::ok, text.c_str());
    front->end_process(-1);
    return -1;
}

// Every value but WRITE_CONVERT is reported as a file error, so call it only after a failure.
int fail_write(frontend* front, write_error error) {
    return fail(front,
                gbk_from_utf8(error == WRITE_CONVERT ? "生成淘宝数据包失败：iconv()转码出错了。"
                                                     : "生成淘宝数据包失败：写入文件出错。"));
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

}  // namespace

int write_data_package(const char* path) {
    frontend* front = app_frontend();
    file_ptr file(fopen(path, "wb"));
    if (!file) return fail(front, gbk_printf("fopen() error!\n\n%s", gbk_from_utf8(path).c_str()));

    // The struct borrows the stream; file still owns it.
    package_file out{file.get(), front, {}, {}};
    static const unsigned char mark[2] = {0xFF, 0xFE};
    if (fwrite(mark, 1, sizeof mark, out.file) != sizeof mark) return fail_write(front, WRITE_IO);
    write_error error = write_block(out, gbk_from_utf8(package_head_utf8().c_str()));
    if (error != WRITE_OK) return fail_write(front, error);

    const std::vector<std::string> ids = done_item_ids(front);
    // With no finished items the file holds just the mark and the head, and still counts as
    // written.
    if (!ids.empty()) {
        if (cache_read_for_export(ids, write_row, &out) < 0)
            return fail(front, "sqlite3_prepare() error");
        if (out.error != WRITE_OK) return fail_write(front, out.error);
    }
    // Buffered data may reach the disk only now, so a full disk can show up here first. release()
    // keeps the deleter from closing the stream twice.
    if (fclose(file.release()) != 0) return fail_write(front, WRITE_IO);
    return 1;
}
