// Writing the export rules back into the settings file, leaving everything else in it as it was.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/settings.h"
#include "common/settings_rule_keys.h"
#include "util/files.h"
#include "util/outside_file.h"

namespace {

constexpr mode_t SETTINGS_FILE_MODE = 0600;
constexpr mode_t SETTINGS_FOLDER_MODE = 0700;
constexpr const char* RULES_HEADING = "# 导出规则";
constexpr const char* SOURCE_HEADING = "# 宝贝来源 (vendor: 厂商数据服务, page: 宝贝网页)";

std::string reason(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + strerror(errno);
}

// The lines a rule key is written as (a title_replace key gives one per replacement).
std::vector<std::string> rule_lines(const app_settings& values, const std::string& key) {
    std::vector<std::string> lines;
    if (key == TITLE_REPLACE_KEY) {
        for (const std::string& r : values.title_replace) lines.push_back(key + " = \"" + r + "\"");
        return lines;
    }
    if (key == PACKAGE_COLUMNS_KEY) {
        lines.push_back(key + " = " + std::to_string(values.PACKAGE_COLUMNS));
        return lines;
    }
    for (const rule_key& entry : RULE_KEYS) {
        if (key != entry.name) continue;
        const std::string& value = values.*entry.field;
        lines.push_back(key + " = " + (entry.quoted ? "\"" + value + "\"" : value));
    }
    return lines;
}

// The rule keys in the order a file that lacks them gets them.
std::vector<std::string> rule_keys() {
    std::vector<std::string> keys = {TITLE_REPLACE_KEY};
    for (const rule_key& entry : RULE_KEYS) keys.emplace_back(entry.name);
    keys.emplace_back(PACKAGE_COLUMNS_KEY);
    return keys;
}

// What one save writes: its keys (in the order a file that lacks them gets them), each key's
// lines, and the comment heading the keys added at the end.
struct key_group {
    std::vector<std::string> keys;
    std::vector<std::string> (*lines_of)(const app_settings& values, const std::string& key);
    const char* heading;
};

bool in_group(const key_group& group, const std::string& key) {
    for (const std::string& k : group.keys)
        if (k == key) return true;
    return false;
}

// The new text of the file: each key's lines where the key first stood, its later lines
// dropped, the keys not yet present at the end.
std::string rewrite(const std::string& old_text, const app_settings& values,
                    const key_group& group) {
    std::string text;
    std::set<std::string> written;
    size_t start = 0;
    while (start < old_text.size()) {
        size_t end = old_text.find('\n', start);
        end = end == std::string::npos ? old_text.size() : end + 1;
        const std::string line = old_text.substr(start, end - start);
        start = end;
        const std::string key = settings_line_key(line);
        if (!in_group(group, key)) {
            text += line;
            if (text.back() != '\n') text += '\n';
            continue;
        }
        if (!written.insert(key).second) continue;
        for (const std::string& l : group.lines_of(values, key)) text += l + "\n";
    }
    bool heading = text.find(group.heading) != std::string::npos;
    for (const std::string& key : group.keys) {
        if (written.count(key)) continue;
        const std::vector<std::string> lines = group.lines_of(values, key);
        if (lines.empty()) continue;
        if (!heading) text += std::string(text.empty() ? "" : "\n") + group.heading + "\n";
        heading = true;
        for (const std::string& l : lines) text += l + "\n";
    }
    return text;
}

std::vector<std::string> source_lines(const app_settings& values, const std::string& key) {
    return {key + " = " + ITEM_SOURCE_NAMES[static_cast<int>(values.ITEM_SOURCE)]};
}

// Makes the folder of `path` when it is missing (one level, as the settings folder is).
int make_folder_of(const std::string& path, std::string* error) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return 1;
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), SETTINGS_FOLDER_MODE) == 0 || errno == EEXIST) return 1;
    *error = reason("cannot create", folder);
    return 0;
}

// Writes `text` to a new file beside `path` and renames it over `path`.
int replace_file(const std::string& path, const std::string& text, std::string* error) {
    const replace_result r = replace_file_whole(
        path, ".new-", SETTINGS_FILE_MODE, true,
        [&text](replace_output& out) { return out.put(text.data(), text.size()); });
    if (!r.replaced) *error = r.message;
    return r.replaced ? 1 : 0;
}

// The file's text, or "" when there is none yet; read with the bounds of settings_load. 0
// (reported) when it cannot be read.
int read_old(const std::string& path, std::string* text, std::string* error) {
    return read_outside_file(path, SETTINGS_FILE_MAX, text, error) >= 0 ? 1 : 0;
}

}  // namespace

namespace {

// Rewrites the file in force with the keys of `group` taken from `values`.
int save_group(const app_settings& values, const key_group& group, std::string* error) {
    std::string path = settings_file_path();
    // A settings file reached through a link is replaced where it really is.
    char real[PATH_MAX];
    if (realpath(path.c_str(), real)) path = real;
    std::string old_text;
    if (!read_old(path, &old_text, error)) return 0;
    if (!make_folder_of(path, error)) return 0;
    return replace_file(path, rewrite(old_text, values, group), error);
}

}  // namespace

int settings_save_export_rules(const app_settings& values, std::string* error) {
    return save_group(values, {rule_keys(), rule_lines, RULES_HEADING}, error);
}

int settings_save_item_source(const app_settings& values, std::string* error) {
    return save_group(values, {{ITEM_SOURCE_KEY}, source_lines, SOURCE_HEADING}, error);
}
