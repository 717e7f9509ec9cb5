// Reading a data package: the other half of the writer, driven by the same column table. Every
// generation of the seller tool's package is taken (see package_head below), in UTF-16LE,
// UTF-8 or GBK, a piece of the file at a time, one item at a time. What other writers break is
// mended where it can be told (lines cut at unquoted line breaks, quotes left undoubled, a TAB
// after every line, characters without a GBK form) and noted; every other line is refused by
// its number.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_columns.h"
#include "package/package_decode.h"
#include "package/package_item.h"
#include "package/package_line_join.h"
#include "util/file_handle.h"

// Bytes of the file read and decoded at a time: a piece and its decoded text stay in the
// processor's cache while they are parsed (a larger piece reads more slowly).
inline constexpr size_t PACKAGE_READ_PIECE = 1 << 18;
// The smallest piece of a file smaller than PACKAGE_READ_PIECE (which is read with buffers of its
// own size, not of a whole piece).
inline constexpr size_t PACKAGE_READ_PIECE_LEAST = 4096;
struct package_parser;
enum class parse_step;
class utf16_parser;
class package_folder_index;

// Reads one package. open() reads the head; next() gives one item at a time, its memory reused
// for the next. Every message is UTF-8 and names the line.
class package_reader {
  public:
    // `piece_size`: bytes read at a time (tests make it small to cut the text anywhere).
    // `plain`: UTF-16LE decoded a piece at a time and then parsed, one character at a time,
    // instead of in one pass (what the one pass is tested against). `wide`: the one pass takes
    // quoted text 32 units at a time where the processor can (off: the narrower steps, tested
    // on any processor).
    explicit package_reader(size_t piece_size = PACKAGE_READ_PIECE, bool plain = false,
                            bool wide = true);
    ~package_reader();
    package_reader(const package_reader&) = delete;
    package_reader& operator=(const package_reader&) = delete;

    // Opens `path` (a regular file only, opened without waiting) and reads its head. 1 done; -1
    // refused, with the reason in error().
    [[nodiscard]] int open(const std::string& path);
    // The next item into `item`: 1 an item, 0 the end of the file, -1 the file is refused from
    // here on (error()). Lines that cannot be an item are refused with an unread problem of the
    // next item (or of problems(), at the end); what was mended is a problem of its item.
    [[nodiscard]] int next(package_item* item);

    const package_head& head() const { return head_; }
    // Problems of the file as a whole and of lines refused after the last item.
    const std::vector<package_problem>& problems() const { return problems_; }
    const std::string& error() const { return error_; }
    package_encoding encoding() const { return encoding_; }
    // The folder beside the package named after it ("shop.csv": "shop").
    const std::string& folder() const { return folder_; }

  private:
    int read_record(package_record* record);
    int fill();
    parse_step parse_piece(std::vector<std::string>* fields);
    parse_step finish_text(std::vector<std::string>* fields);
    long dropped() const;
    int read_head();
    int read_head_line(package_record* record);
    void add_notes(const package_record& record, std::vector<package_problem>* problems) const;
    int refuse(const std::string& reason);

    file_ptr file_;
    std::unique_ptr<package_parser> parser_;
    std::unique_ptr<gbk_decoder> decoder_;
    std::unique_ptr<utf16_parser> utf16_;  // UTF-16LE in one pass, in place of both above
    package_encoding encoding_ = package_encoding::utf16le;
    size_t piece_size_;
    bool plain_;
    bool wide_;
    std::vector<char> piece_;  // for utf16_: the text, half a unit of the last piece first
    std::string text_;         // the decoded piece being parsed, in its first text_size_ bytes
    size_t parsed_ = 0;        // bytes of text_ parsed
    size_t text_size_ = 0;
    bool end_of_file_ = false;
    bool end_reported_ = false;  // next() has given the end and its problems
    package_head head_;
    line_joiner joiner_;
    package_record record_;   // the item's line as it is read and joined
    long noted_dropped_ = 0;  // dropped characters the lines' notes name
    std::vector<package_problem> problems_;
    std::string error_;
    std::string folder_;
    std::unique_ptr<package_folder_index> folder_index_;
};

// The whole package in memory, for callers that want every item at once. Not movable: the
// items point at the head.
struct package_contents {
    package_head head;
    std::vector<package_item> items;
    std::vector<package_problem> problems;  // of the file as a whole (items keep their own)
    std::string folder;
    package_contents() = default;
    package_contents(const package_contents&) = delete;
    package_contents& operator=(const package_contents&) = delete;
};

// Reads every item of `path` into `contents`. 1 done; -1 refused, with the reason in `error`.
[[nodiscard]] int read_package(const std::string& path, package_contents* contents,
                               std::string* error);

// The folder beside the package at `path` that holds its pictures: the path without its last
// extension.
std::string package_folder(const std::string& path);
