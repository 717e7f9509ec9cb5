// The head of one export: the configured generation (60 or 67 columns), widened so that no value
// an item brought from its package is lost: to the 67 columns when an item carries a value after
// the 60th, and by the columns neither head knows where an item carries a value, which always
// come after the 67 (so that no reader by position takes them for the latest generation's). An
// export of vendor items only, or of package items with nothing there, keeps the configured head.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "package/package_columns.h"

// Columns after the known ones that one export writes at most; the values of further ones are
// not written (and logged). No more than the known columns: a head is recognised by naming at
// least half of its columns as known ones (package_reader), and ours must stay one.
inline constexpr size_t EXPORT_EXTRA_COLUMNS_MAX = PACKAGE_COLUMNS;
// Bytes (UTF-8) of the key or caption of such a column at most.
inline constexpr size_t EXPORT_EXTRA_NAME_BYTES_MAX = 128;
// Keys named in the log about columns not written, at most (then "等").
inline constexpr size_t EXPORT_KEYS_NAMED_MAX = 16;

// A column of the head that neither the 60 nor the 67 head knows.
struct extra_column {
    std::string key;      // UTF-8
    std::string caption;  // UTF-8: the package's own, or the key when it had none fit to write
};

struct export_head {
    int columns = PACKAGE_COLUMNS;     // known columns: PACKAGE_COLUMNS or PACKAGE_KNOWN_COLUMNS
    std::vector<extra_column> extras;  // after them, in the order first met
};

// Why `key` (UTF-8, from a package) cannot be a column of a head we write: empty, too long,
// holding a TAB, a line break, a quote or another control byte, or the name of a known column
// in any letter case (the seller tool would meet that column twice). "" when it can (UTF-8).
std::string extra_key_refusal(const std::string& key);
// Why the column `key` of a package's head, a key no head of ours knows, would not be written
// back by an export of that package alone ("" when it would): a key a head cannot hold, a second
// column of one key, or one beyond EXPORT_EXTRA_COLUMNS_MAX. `taken`: the keys of the head
// before it that would be; the key is added when it would be too.
std::string unwritable_column(const std::string& key, std::unordered_set<std::string>* taken);
// The caption written for extra column `key`: the package's `caption` when a head can hold it
// and it is no known column's caption, else the key.
std::string extra_caption(const std::string& key, const std::string& caption);
// `key` as the log shows it: control bytes as \t, \n, \r, \0 or \xNN, cut after a few dozen
// bytes.
std::string shown_key(const std::string& key);

// Builds the head from the export's items in export order.
class export_head_chooser {
  public:
    // `configured`: PACKAGE_COLUMNS or PACKAGE_KNOWN_COLUMNS (the setting).
    explicit export_head_chooser(int configured);

    // One item from a package: its package's keys and captions (UTF-8, per column of the file;
    // captions may be fewer) and its fields (GBK).
    void add_item(const std::vector<std::string>& keys, const std::vector<std::string>& captions,
                  const std::vector<std::string>& fields);

    const export_head& head() const { return head_; }
    // What the log says about the head (UTF-8), a line each: the widening, the columns added,
    // the keys refused and those beyond EXPORT_EXTRA_COLUMNS_MAX. None for the configured head.
    std::vector<std::string> log_lines() const;

  private:
    // A few distinct keys (with a reason) for the log, and whether there were more.
    struct named_keys {
        std::vector<std::pair<std::string, std::string>> keys;
        bool more = false;
        void add(const std::string& key, const std::string& reason);
    };
    // What a column of the last keys seen is: a known column, an extra one or refused.
    struct column_kind {
        int known = -1;
        std::string refusal;  // UTF-8; "" for a known column or one that may be written
    };
    void classify(const std::vector<std::string>& keys);

    int configured_;
    export_head head_;
    std::unordered_map<std::string, size_t> extra_at_;  // key → place in head_.extras
    std::vector<std::string> last_keys_;                // the items of one package share their keys
    std::vector<column_kind> kinds_;                    // per column of last_keys_
    named_keys refused_, dropped_;
    bool later_values_ = false;  // an item carries a value after the 60th column
};

// "version 1.00", the keys and the captions of `head`, each line ending with LF, in UTF-8.
std::string export_head_utf8(const export_head& head);
