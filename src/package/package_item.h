// What reading a package gives: its head, its items with their pictures, and the problems found,
// as values shared by the reader, its parsers, the picture lookups and the checks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_columns.h"

// Bytes (GBK) of one item line, quoted line breaks included; a longer line refuses the file,
// as no item of the seller tool comes near it.
inline constexpr size_t PACKAGE_READ_LINE_LIMIT = 64u << 20;

// One thing found wrong while reading or checking.
struct package_problem {
    long line = 0;        // line of the file (an item's first); 0: the file as a whole
    std::string key;      // column key, or "" when no one column is meant
    std::string reason;   // UTF-8
    bool unread = false;  // the line (or lines) could not be read: an item not taken
};

// The head: which column of the file holds which key.
struct package_head {
    bool version_line = false;      // "version 1.00" came first
    bool captions_only = false;     // no key line: the columns were found by their captions
    long first_item_line = 0;       // line of the file after the head
    long key_line = 0;              // line of the keys (of the captions when there are none)
    std::vector<std::string> keys;  // per column of the file: its key (unknown ones as written)
    // Per column of the file: its caption as written (UTF-8); fewer when the captions line is
    // shorter or missing.
    std::vector<std::string> captions;
    int known_at[PACKAGE_KNOWN_COLUMNS];  // per known column (package_columns): its place, or -1
    package_head() {
        for (int& at : known_at) at = -1;
    }
    size_t fields() const { return keys.size(); }
};

// A main (type 1) or SKU (type 2) picture of the `picture` column.
struct picture_entry {
    std::string name;      // file name without ".tbi"
    int type = 0;          // 1 main, 2 SKU
    int position = 0;      // place among the item's pictures of its type
    std::string pid_vid;   // "PID:VID" of a SKU picture
    std::string url;       // after '|'; may be empty
    std::string file;      // the package folder's NAME.tbi (UTF-8)
    bool present = false;  // that file exists
    bool inside = false;   // present, and inside the folder with its links resolved
};

// A picture a description names by a local path.
struct desc_picture {
    std::string key;      // "description" or "wireless_desc"
    std::string path;     // as written (GBK)
    std::string file;     // the file of the package's folder it resolves to (UTF-8), or ""
    bool inside = false;  // that file lies inside the folder with its links resolved
    long count = 1;       // how often the text names it
};

// One item line.
struct package_item {
    long line = 0;                    // the line of the file it begins on
    std::vector<std::string> fields;  // per column of the file, GBK, quotes undone
    std::vector<picture_entry> pictures;
    std::vector<desc_picture> desc_pictures;
    std::vector<package_problem> problems;  // found while reading this line
    const package_head* head = nullptr;

    // The value of the column with this key; "" when the head or the line has no such column.
    std::string_view get(const char* key) const;
    // The value of known column `index` (of package_columns).
    std::string_view get(int index) const;
};
