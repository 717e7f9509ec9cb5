#include "package/package_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "package/package_files.h"
#include "package/package_parser.h"
#include "package/package_pictures.h"
#include "package/package_utf16_parser.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

constexpr const char VERSION_PREFIX[] = "version";

// Known columns among the fields of a head line, by key or by caption (UTF-8).
size_t count_known(const std::vector<std::string>& fields, bool captions) {
    size_t known = 0;
    for (const std::string& field : fields) {
        // Keys are compared as the bytes stand, captions only after conversion to UTF-8, the form
        // the caption table is searched in.
        const std::string name = captions ? utf8_from_gbk(trimmed(field).c_str()) : trimmed(field);
        known += (captions ? package_column_by_caption(name.data(), name.size())
                           : package_column_by_key(name.data(), name.size())) >= 0;
    }
    return known;
}

// A head line names at least half of its fields as known columns.
bool is_head_line(const std::vector<std::string>& fields, bool captions) {
    const size_t known = count_known(fields, captions);
    // With 3 known columns a line of 6 fields passes (6 >= 6) and one of 7 does not (6 < 7). The
    // test for `known` > 0 keeps out a line without fields, for which 0 >= 0 would hold.
    return known > 0 && known * 2 >= fields.size();
}

}  // namespace

// "/a/b.csv" gives "/a/b". A dot in a parent folder ("/a.d/b") or at the start of the name
// ("/a/.csv") is no extension, so ".files" is appended; cutting "/a/.csv" at its dot would leave
// the parent folder itself.
std::string package_folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return path + ".files";
    return path.substr(0, dot);
}

package_reader::package_reader(size_t piece_size, bool plain, bool wide)
    : parser_(std::make_unique<package_parser>()),
      piece_size_(piece_size > 0 ? piece_size : PACKAGE_READ_PIECE),
      plain_(plain),
      wide_(wide) {}
// Defined here because destroying the owned parsers and decoder needs their complete types, which
// the includes above bring in.
package_reader::~package_reader() = default;

// Returns -1 so that a caller can record the reason and leave in one statement.
int package_reader::refuse(const std::string& reason) {
    error_ = reason;
    return -1;
}

// Reads and decodes the next piece of the file into text_ (for utf16_: into piece_, after the
// half unit the last piece left). 1 read, 0 the end, -1 refused.
int package_reader::fill() {
    if (utf16_) {
        // Units are two bytes, so a piece may end inside one. If 5 bytes are held and 4 are
        // parsed, the fifth moves to the front and the next read goes in behind it. This relies on
        // fill() being called only once the parser has asked for more.
        const size_t carried = text_size_ - parsed_;  // 0 or 1
        if (carried > 0) piece_[0] = piece_[parsed_];
        parsed_ = 0;
        text_size_ = carried;
        // The carried byte stays counted in `text_size_`, which is how finish_text() learns that
        // the file ends in half a unit.
        if (end_of_file_) return 0;
        // One byte of `piece_` is held back, so that a carried byte and a full read fit together.
        const size_t wanted = piece_.size() - 1;
        const size_t got = fread(piece_.data() + carried, 1, wanted, file_.get());
        // fread() comes up short both at the end and on an error; only ferror() tells them apart.
        // A file that ends exactly with a piece takes one more call, which reads nothing.
        if (got < wanted) {
            if (ferror(file_.get())) return refuse(std::string("读取文件出错: ") + strerror(errno));
            end_of_file_ = true;
        }
        text_size_ += got;
        return got > 0 ? 1 : 0;
    }
    text_size_ = 0;
    parsed_ = 0;
    if (end_of_file_) return 0;
    const size_t got = fread(piece_.data(), 1, piece_.size(), file_.get());
    if (got < piece_.size()) {
        if (ferror(file_.get())) return refuse(std::string("读取文件出错: ") + strerror(errno));
        end_of_file_ = true;
    }
    // text_ keeps its size: no clearing of a piece that is written over next.
    text_size_ = decoder_->feed_to(piece_.data(), got, text_.data());
    if (end_of_file_) decoder_->finish();
    // The search through the text runs only when the decoder reports a NUL, so ordinary pieces are
    // not scanned a second time.
    parser_->piece_has_nul =
        decoder_->take_nul() && memchr(text_.data(), '\0', text_size_) != nullptr;
    // A piece that was read but decoded to no text still counts as 1: a 0 would make read_record()
    // finish the text while the file goes on.
    return got > 0 || text_size_ > 0 ? 1 : 0;
}

parse_step package_reader::parse_piece(std::vector<std::string>* fields) {
    if (utf16_) return utf16_->parse(piece_.data(), text_size_, &parsed_, fields);
    return parser_->parse(std::string_view(text_.data(), text_size_), &parsed_, fields);
}

parse_step package_reader::finish_text(std::vector<std::string>* fields) {
    if (utf16_) return utf16_->finish(text_size_ > parsed_, fields);
    return parser_->finish(fields);
}

long package_reader::dropped() const {
    return utf16_ ? utf16_->dropped() : decoder_->dropped();
}

// The next line of the file into `record`: 1 a line, 0 the end, -1 refused.
int package_reader::read_record(package_record* record) {
    for (;;) {
        parse_step step = parse_piece(&record->fields);
        if (step == parse_step::more) {
            const int filled = fill();
            if (filled < 0) return -1;
            if (filled > 0) continue;
            step = finish_text(&record->fields);
        }
        switch (step) {
            case parse_step::line:
                break;
            case parse_step::refused:
                return refuse(utf16_ ? utf16_->message : parser_->message);
            case parse_step::end:
                return 0;
            case parse_step::more:
                continue;
        }
        if (utf16_) {
            record->line = utf16_->record_line;
            record->last_line = utf16_->last_line;
            record->end = utf16_->record_end;
            record->notes.swap(utf16_->notes);
        } else {
            record->line = parser_->record_line;
            record->last_line = parser_->last_line;
            record->end = parser_->record_end;
            record->notes.swap(parser_->notes);
            // The decoder marked what it left out: out of the fields, into the notes.
            if (decoder_->dropped() > noted_dropped_)
                (void)take_dropped_marks(&record->fields, &record->notes);
        }
        for (const field_note& note : record->notes)
            if (note.kind == note_kind::dropped) noted_dropped_ += note.count;
        return 1;
    }
}

// The notes of `record` as problems of its line, by field and kind.
void package_reader::add_notes(const package_record& record,
                               std::vector<package_problem>* problems) const {
    if (record.notes.empty()) return;
    std::vector<field_note> notes = record.notes;
    order_notes(&notes);
    for (const field_note& note : notes)
        problems->push_back({record.line,
                             note.field < head_.keys.size() ? head_.keys[note.field] : "",
                             note_reason(note, package_encoding_name(encoding_))});
}

int package_reader::open(const std::string& path) {
    folder_ = package_folder(path);
    folder_index_ = std::make_unique<package_folder_index>(folder_);
    // Only a regular file: a FIFO or a device would block or never end.
    package_file opened;
    std::string why;
    const int got_file = open_package_file(path, -1, false, &opened, &why);
    if (got_file < 0) return refuse("无法打开 " + path + ": " + why);
    if (got_file == 0) return refuse(path + " " + why + "，不是淘宝数据包");
    file_.reset(fdopen(opened.fd, "rb"));
    if (!file_) {
        close(opened.fd);
        return refuse("无法打开 " + path + ": " + strerror(errno));
    }
    const long long file_size = opened.size;
    // A file smaller than a piece is read with buffers of its own size.
    const auto at_most = [&](size_t bytes) {
        if (static_cast<unsigned long long>(file_size) >= bytes) return bytes;
        return std::min(bytes, std::max(static_cast<size_t>(file_size), PACKAGE_READ_PIECE_LEAST));
    };
    // The encoding is decided on a sample of its own; the pieces then start after the mark.
    std::vector<char> sample(at_most(ENCODING_SAMPLE_BYTES));
    const size_t got = fread(sample.data(), 1, sample.size(), file_.get());
    if (ferror(file_.get())) return refuse(std::string("读取文件出错: ") + strerror(errno));
    if (got == 0) return refuse("文件是空的，不是淘宝数据包");
    size_t mark = 0;
    encoding_ = detect_package_encoding(sample.data(), got, &mark,
                                        static_cast<unsigned long long>(file_size) <= got);
    if (fseek(file_.get(), static_cast<long>(mark), SEEK_SET) != 0)
        return refuse(std::string("读取文件出错: ") + strerror(errno));
    const size_t read_size = at_most(piece_size_);
    if (encoding_ == package_encoding::utf16le && !plain_) {
        utf16_ = std::make_unique<utf16_parser>(wide_);
        piece_.resize(read_size + 1);
    } else {
        decoder_ = std::make_unique<gbk_decoder>(encoding_, plain_);
        piece_.resize(read_size);
        text_.resize(read_size + gbk_decoder::FEED_SLACK);
    }
    if (fill() < 0) return -1;
    return read_head();
}

// A line of the head, without the empty fields a TAB after its last leaves.
int package_reader::read_head_line(package_record* record) {
    const int got = read_record(record);
    while (got == 1 && record->fields.size() > 1 && record->fields.back().empty())
        record->fields.pop_back();
    return got;
}

int package_reader::read_head() {
    package_record line;
    int got = read_head_line(&line);
    if (got == 1 && line.fields.size() == 1 &&
        trimmed(line.fields[0]).rfind(VERSION_PREFIX, 0) == 0) {
        head_.version_line = true;
        add_notes(line, &problems_);
        got = read_head_line(&line);
    }
    if (got < 0) return -1;
    if (got == 0) return refuse("不是淘宝数据包：没有表头");
    const std::vector<std::string>& fields = line.fields;
    const bool keys = is_head_line(fields, false);
    if (!keys && !is_head_line(fields, true))
        return refuse("不是淘宝数据包：第 " + std::to_string(line.line) + " 行不是表头");
    head_.captions_only = !keys;
    head_.key_line = line.line;
    for (size_t i = 0; i < fields.size(); i++) {
        const std::string name = utf8_from_gbk(trimmed(fields[i]).c_str());
        if (!keys) head_.captions.push_back(name);
        const int known = keys ? package_column_by_key(name.data(), name.size())
                               : package_column_by_caption(name.data(), name.size());
        head_.keys.push_back(known >= 0 ? package_columns[known].key : name);
        if (known >= 0 && head_.known_at[known] < 0) {
            head_.known_at[known] = static_cast<int>(i);
        } else {
            problems_.push_back(
                {line.line, name,
                 known >= 0 ? "表头中重复的列，只读取第一列" : "未知的列，原样保留"});
        }
    }
    add_notes(line, &problems_);
    if (head_.known_at[0] < 0) return refuse("不是淘宝数据包：表头中没有 title 列");
    head_.first_item_line = line.last_line + 1;
    if (!keys) return 1;
    // The captions line under the keys; an item line in its place is kept for next().
    got = read_record(&line);
    if (got < 0) return -1;
    if (got == 0) return 1;
    std::vector<std::string> captions = line.fields;
    while (captions.size() > 1 && captions.back().empty()) captions.pop_back();
    if (!is_head_line(captions, true)) {
        joiner_.hold(&line);
        return 1;
    }
    head_.first_item_line = line.last_line + 1;
    for (const std::string& caption : captions)
        head_.captions.push_back(utf8_from_gbk(trimmed(caption).c_str()));
    add_notes(line, &problems_);
    return 1;
}

int package_reader::next(package_item* item) {
    item->head = &head_;
    item->problems.clear();
    record_.fields.swap(item->fields);
    const int got = joiner_.next(
        head_.keys, [this](package_record* record) { return read_record(record); }, &record_,
        &item->problems);
    item->fields.swap(record_.fields);
    if (got <= 0) {
        item->pictures.clear();
        item->desc_pictures.clear();
        problems_.insert(problems_.end(), item->problems.begin(), item->problems.end());
        item->problems.clear();
        // What no line's notes name: a character cut by the end of the file.
        const long unnamed = dropped() - noted_dropped_;
        if (got == 0 && unnamed > 0 && !end_reported_)
            problems_.push_back({0, "",
                                 std::to_string(unnamed) + " 个字符不能用 GBK 表示（或不是 " +
                                     package_encoding_name(encoding_) + " 字符），已略去"});
        end_reported_ = got == 0;
        return got;
    }
    item->line = record_.line;
    add_notes(record_, &item->problems);
    // The columns' places in the table, looked up once, not per item.
    static const int picture = package_column_by_key("picture", 7);
    static const int description = package_column_by_key("description", 11);
    static const int wireless = package_column_by_key("wireless_desc", 13);
    parse_picture_entries(item->get(picture), *folder_index_, item->line, &item->pictures,
                          &item->problems);
    // The entries of the last item are reused: no allocation for most pictures.
    size_t used = 0;
    find_desc_pictures(item->get(description), "description", *folder_index_, &item->desc_pictures,
                       &used);
    find_desc_pictures(item->get(wireless), "wireless_desc", *folder_index_, &item->desc_pictures,
                       &used);
    item->desc_pictures.resize(used);
    return 1;
}

// On -1 `contents` may already hold the head and the items read so far; only a return of 1 means
// the whole file was read.
int read_package(const std::string& path, package_contents* contents, std::string* error) {
    package_reader reader;
    contents->items.clear();
    if (reader.open(path) < 0) {
        *error = reader.error();
        return -1;
    }
    contents->head = reader.head();
    contents->folder = reader.folder();
    // Read into one item: its fields are handed over to the item kept (the next line is parsed
    // into strings of its own sizes, no copy made); its picture lists, reused, are copied at
    // their exact size.
    package_item read;
    for (;;) {
        const int got = reader.next(&read);
        if (got < 0) {
            *error = reader.error();
            return -1;
        }
        if (got == 0) break;
        package_item& item = contents->items.emplace_back();
        item.line = read.line;
        // Items point at the head inside `contents`, not at the reader's, which ends with this
        // function. `contents` therefore has to stay in place as long as its items are used.
        item.head = &contents->head;
        item.fields.swap(read.fields);
        item.pictures = read.pictures;
        item.desc_pictures = read.desc_pictures;
        item.problems = read.problems;
    }
    // Taken after the loop because the last call of next() may still add problems.
    contents->problems = reader.problems();
    return 1;
}
