/*
 * Works out which columns an export must write so that package values are kept, and produces the
 * head's text and the log lines about it. add_item is called for each package item in export
 * order; it sorts the columns through classify and widens head_, which never shrinks again.
 * Columns that cannot be written are collected in refused_ and dropped_. head() and log_lines()
 * give the final answer only after the last item, and export_head_utf8 then renders the head.
 */
#include "package/export_head.h"

#include <cstdio>

namespace {

// Bytes of a key the log shows before cutting it.
constexpr size_t SHOWN_KEY_BYTES = 48;

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters are compared exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return i == a.size() && !b[i];
}

// A byte that would end a field or a line of the head, or start a quoted field.
bool breaks_head(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F) return true;
    return false;
}

std::string joined_keys(const std::vector<std::pair<std::string, std::string>>& keys, bool more) {
    std::string text;
    for (const auto& [key, reason] : keys) text += (text.empty() ? "" : ", ") + shown_key(key);
    return more ? text + " 等" : text;
}

}  // namespace

std::string extra_key_refusal(const std::string& key) {
    if (key.empty()) return "列名是空的";
    if (key.size() > EXPORT_EXTRA_NAME_BYTES_MAX)
        return "列名超过 " + std::to_string(EXPORT_EXTRA_NAME_BYTES_MAX) + " 字节";
    if (breaks_head(key)) return "列名含有制表符、换行、引号或控制字符";
    for (const package_column& column : package_columns)
        if (same_ignoring_case(key, column.key))
            return "与已知的列 " + std::string(column.key) + " 同名";
    return "";
}

// The checks run in order and the first reason wins. taken grows only when the column is accepted,
// so a refused key uses up none of the EXPORT_EXTRA_COLUMNS_MAX places.
std::string unwritable_column(const std::string& key, std::unordered_set<std::string>* taken) {
    std::string why = extra_key_refusal(key);
    if (why.empty() && taken->count(key)) why = "表头中重复的列";
    if (why.empty() && taken->size() >= EXPORT_EXTRA_COLUMNS_MAX)
        why = "表头以外的列超过 " + std::to_string(EXPORT_EXTRA_COLUMNS_MAX) + " 列";
    if (why.empty()) taken->insert(key);
    return why;
}

std::string extra_caption(const std::string& key, const std::string& caption) {
    // The key is a sound substitute because add_item gets here only with keys that passed
    // extra_key_refusal.
    if (caption.empty() || caption.size() > EXPORT_EXTRA_NAME_BYTES_MAX || breaks_head(caption) ||
        package_column_by_caption(caption.data(), caption.size()) >= 0)
        return key;
    return caption;
}

std::string shown_key(const std::string& key) {
    std::string shown;
    // key[end] is the first byte left out; while it is a continuation byte, the cut moves back.
    // With a three-byte character at bytes 46 to 48, end goes from 48 to 46 and the whole
    // character is dropped.
    size_t end = key.size() > SHOWN_KEY_BYTES ? SHOWN_KEY_BYTES : key.size();
    // Not inside a UTF-8 character.
    while (end < key.size() && end > 0 && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80)
        end--;
    for (size_t i = 0; i < end; i++) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == 0)
            shown += "\\0";
        else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (end < key.size()) shown += "…";
    return "\"" + shown + "\"";
}

// A key already named returns early, keeping its first reason and leaving more alone. Only a
// further distinct key, once EXPORT_KEYS_NAMED_MAX are held, sets more.
void export_head_chooser::named_keys::add(const std::string& key, const std::string& reason) {
    for (const auto& named : keys)
        if (named.first == key) return;
    if (keys.size() < EXPORT_KEYS_NAMED_MAX)
        keys.emplace_back(key, reason);
    else
        more = true;
}

export_head_chooser::export_head_chooser(int configured)
    : configured_(configured == PACKAGE_KNOWN_COLUMNS ? PACKAGE_KNOWN_COLUMNS : PACKAGE_COLUMNS) {
    head_.columns = configured_;
}

void export_head_chooser::classify(const std::vector<std::string>& keys) {
    last_keys_ = keys;
    // kinds_ runs parallel to last_keys_, so add_item can use one index for keys, fields and
    // kinds.
    kinds_.assign(keys.size(), column_kind());
    std::unordered_set<std::string> unknown;
    for (size_t i = 0; i < keys.size(); i++) {
        column_kind& kind = kinds_[i];
        kind.known = package_column_by_key(keys[i].data(), keys[i].size());
        if (kind.known >= 0) continue;
        kind.refusal = extra_key_refusal(keys[i]);
        // The values of a package column are found by key: a second column of the same key
        // would never be read.
        if (!unknown.insert(keys[i]).second && kind.refusal.empty())
            kind.refusal = "表头中重复的列";
    }
}

void export_head_chooser::add_item(const std::vector<std::string>& keys,
                                   const std::vector<std::string>& captions,
                                   const std::vector<std::string>& fields) {
    // Items of one package share their keys, so the columns are classified again only when the
    // keys differ from the previous item's.
    if (keys != last_keys_ || kinds_.size() != keys.size()) classify(keys);
    for (size_t i = 0; i < keys.size() && i < fields.size(); i++) {
        if (fields[i].empty()) continue;  // nothing there to lose
        const column_kind& kind = kinds_[i];
        // known counts from 0: index 60 is the 61st column, the first that the shorter head lacks.
        if (kind.known >= PACKAGE_COLUMNS) {
            head_.columns = PACKAGE_KNOWN_COLUMNS;
            later_values_ = true;
        }
        if (kind.known >= 0) continue;
        if (!kind.refusal.empty()) {
            refused_.add(keys[i], kind.refusal);
            continue;
        }
        // The column has its place already; the caption from the item that first brought it stays.
        if (extra_at_.count(keys[i])) continue;
        // A dropped key gets no entry in extra_at_, so later items with a value there come here
        // again; dropped_ names it once.
        if (head_.extras.size() >= EXPORT_EXTRA_COLUMNS_MAX) {
            dropped_.add(keys[i], "");
            continue;
        }
        // The size before push_back is the index the new column is about to get.
        extra_at_[keys[i]] = head_.extras.size();
        // After the 60 columns, an extra column would stand where a reader by position takes the
        // latest generation's seven: extras come after all 67.
        head_.columns = PACKAGE_KNOWN_COLUMNS;
        head_.extras.push_back(
            {keys[i], extra_caption(keys[i], i < captions.size() ? captions[i] : std::string())});
    }
}

std::vector<std::string> export_head_chooser::log_lines() const {
    std::vector<std::string> lines;
    // Nothing is said about widening when 67 columns were configured anyway. If both causes apply,
    // the values after the 60th column are the one named.
    if (head_.columns > configured_)
        lines.push_back(later_values_
                            ? "数据包含有 67 列格式的字段, 按 67 列写出"
                            : "数据包含有表头以外的列, 按 67 列写出, 这些列写在第 67 列之后");
    if (!head_.extras.empty()) {
        std::string keys;
        for (const extra_column& extra : head_.extras)
            keys += (keys.empty() ? "" : ", ") + shown_key(extra.key);
        lines.push_back("数据包含有表头以外的 " + std::to_string(head_.extras.size()) +
                        " 列, 写在表头最后: " + keys);
    }
    for (const auto& [key, reason] : refused_.keys)
        lines.push_back("数据包的列 " + shown_key(key) + " 不能写入表头 (" + reason +
                        "), 这一列的值未写出");
    if (refused_.more) lines.push_back("数据包另有不能写入表头的列, 它们的值未写出");
    if (!dropped_.keys.empty())
        lines.push_back("数据包中表头以外的列超过 " + std::to_string(EXPORT_EXTRA_COLUMNS_MAX) +
                        " 列, 这些列的值未写出: " + joined_keys(dropped_.keys, dropped_.more));
    return lines;
}

std::string export_head_utf8(const export_head& head) {
    std::string text = package_head_utf8(head.columns);
    if (head.extras.empty()) return text;
    // Each extra key goes at the end of line 2 and its caption at the end of line 3.
    const size_t keys_end = text.find('\n', text.find('\n') + 1);
    std::string keys, captions;
    for (const extra_column& extra : head.extras) {
        keys += '\t' + extra.key;
        captions += '\t' + extra.caption;
    }
    // The captions go in front of the final LF. Inserting them first, behind keys_end, leaves that
    // position valid for the keys.
    text.insert(text.size() - 1, captions);
    text.insert(keys_end, keys);
    return text;
}
