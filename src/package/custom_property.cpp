/*
 * Turns an item's user-entered property values into "pid:vid:value;" pieces. custom_property_text
 * splits the stored texts, pairs the comma-separated groups of values with the property ids by
 * position, looks up each value id in props_name with find_vid, and keeps what filter_keeps
 * allows. The filter is the shared property_filter_list, read anew for each value, and warnings go
 * to the frontend's status log if there is one.
 */
#include "package/custom_property.h"

#include <vector>

#include "common/frontend.h"
#include "common/shared_state.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

// Splits at `separator`, keeping empty pieces.
std::vector<std::string> split_keep(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        // The last piece ends at npos, and substr cuts the count to what is left. Empty text gives
        // one empty piece.
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

// A non-empty text never begins with the empty text.
bool begins_with(const std::string& text, const std::string& prefix) {
    if (prefix.empty()) return text.empty();
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with_text(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The value id of `piece`: the second field of the first "pid:vid:name:value" entry that
// begins with the pid and ends with ":piece"; "-1001" when there is none.
std::string find_vid(const std::vector<std::string>& entries, const std::string& pid,
                     const std::string& piece) {
    // The colon makes the whole last field match: "Red" must not find an entry ending in
    // ":DarkRed".
    const std::string tail = ":" + piece;
    for (const std::string& entry : entries) {
        if (!begins_with(entry, pid) || !ends_with_text(entry, tail)) continue;
        size_t first = entry.find(':');
        if (first == std::string::npos) break;
        size_t second = entry.find(':', first + 1);
        // For "10:55:Color:Red" the colons are at 2 and 5, so two characters from 3 give "55".
        // Without a second colon the rest of the entry is taken.
        return entry.substr(first + 1,
                            second == std::string::npos ? std::string::npos : second - first - 1);
    }
    return "-1001";
}

bool filter_keeps(const std::string& pid) {
    const ptr_array* list = property_filter_list;
    if (!list) return false;
    // "all" works only as the sole entry; beside others it is compared like an ordinary id.
    if (list->count == 1 && same_text(ptr_array_get(list, 0), "all")) return true;
    return ptr_array_contains(list, pid.c_str(), same_text) != 0;
}

}  // namespace

std::string custom_property_text(const char* title, const char* props_name, const char* input_pids,
                                 const char* input_values) {
    std::string text;
    if (!*input_pids || !*input_values) return text;
    const std::vector<std::string> entries = split_keep(props_name, ';');
    const std::vector<std::string> pids = split_keep(input_pids, ',');
    const std::vector<std::string> groups = split_keep(input_values, ',');
    for (size_t g = 0; g < groups.size(); g++) {
        // With ids "10,20" and values "A;x;B,C", group 0 gives A and B to 10, and group 1 gives C
        // to 20.
        const std::vector<std::string> pieces = split_keep(groups[g], ';');
        // Odd positions hold what the seller tool pairs with the value; they are not exported.
        for (size_t p = 0; p < pieces.size(); p += 2) {
            std::string pid;
            // A group beyond the last id keeps an empty pid. It is warned about once per value and
            // not skipped here: under "all" it is still written, as ":-1001:value;".
            if (g < pids.size()) {
                pid = pids[g];
            } else if (frontend* front = app_frontend()) {
                front->status_log(gbk_printf("%s @ [销售属性] - [自定义属性]不符合规范:*\r\n"
                                             "inputPids:%s\r\ninputValues:%s",
                                             log_excerpt(title).c_str(),
                                             log_excerpt(input_pids).c_str(),
                                             log_excerpt(input_values).c_str())
                                      .c_str());
            }
            if (!filter_keeps(pid)) continue;
            text += pid + ":" + find_vid(entries, pid, pieces[p]) + ":" + pieces[p] + ";";
        }
    }
    return text;
}
