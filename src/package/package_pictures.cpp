#include "package/package_pictures.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "util/gbk.h"

namespace {

bool is_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The ':'-separated parts of `text`.
std::vector<std::string_view> colon_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) return parts;
        start = colon + 1;
    }
}

// Reads one entry (without its ';'). 0 when it is no entry.
int read_entry(std::string_view entry, picture_entry* out) {
    const size_t bar = entry.find('|');
    if (bar == std::string_view::npos) return 0;
    out->url.assign(entry.substr(bar + 1));
    std::vector<std::string_view> parts = colon_parts(entry.substr(0, bar));
    // "NAME:1:0:" and the dropped colon "NAME:1:0" read alike.
    if (!parts.empty() && parts.back().empty() && parts.size() > 3) parts.pop_back();
    if (parts.size() < 3 || parts[0].empty() || !all_digits(parts[2])) return 0;
    if (parts[1] == "1" && parts.size() == 3) {
        out->type = 1;
    } else if (parts[1] == "2" && parts.size() == 5 && all_digits(parts[3]) &&
               all_digits(parts[4])) {
        out->type = 2;
        out->pid_vid.assign(parts[3]);
        out->pid_vid += ':';
        out->pid_vid.append(parts[4]);
    } else {
        return 0;
    }
    out->name.assign(parts[0]);
    out->position = parts[2].size() > 9 ? -1 : std::stoi(std::string(parts[2]));
    return 1;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool is_web_address(std::string_view path) {
    return path.empty() || path.find("://") != std::string_view::npos ||
           starts_with_nocase(path, "//") || starts_with_nocase(path, "data:");
}

// The file `path` (GBK, as the description writes it) stands for in `folder`, or "".
std::string resolve_local(std::string_view path, const std::string& folder) {
    std::string unix_path = utf8_from_gbk(std::string(path).c_str());
    for (char& c : unix_path)
        if (c == '\\') c = '/';
    const size_t slash = unix_path.rfind('/');
    const std::string name = slash == std::string::npos ? unix_path : unix_path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    const bool relative = unix_path.size() < 2 || unix_path[1] != ':';
    std::vector<std::string> candidates;
    if (relative && unix_path[0] != '/' && unix_path.find("..") == std::string::npos)
        candidates.push_back(folder + "/" + unix_path);
    for (const char* sub : {"", "/desc", "/contentPic"})
        candidates.push_back(folder + sub + "/" + name);
    for (const std::string& candidate : candidates)
        if (is_file(candidate)) return candidate;
    return "";
}

void add_picture(std::string_view path, const char* key, const std::string& folder,
                 std::vector<desc_picture>* pictures) {
    while (!path.empty() && (path.front() == ' ')) path.remove_prefix(1);
    while (!path.empty() && (path.back() == ' ')) path.remove_suffix(1);
    if (is_web_address(path)) return;
    desc_picture picture;
    picture.key = key;
    picture.path.assign(path);
    picture.file = resolve_local(path, folder);
    pictures->push_back(std::move(picture));
}

// The value of the attribute whose '=' is at `at`; `*end` is where the scan goes on.
std::string_view attribute_value(std::string_view text, size_t at, size_t* end) {
    size_t i = at + 1;
    while (i < text.size() && text[i] == ' ') i++;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const size_t close = text.find(text[i], i + 1);
        const size_t stop = close == std::string_view::npos ? text.size() : close;
        *end = stop;
        return text.substr(i + 1, stop - i - 1);
    }
    const size_t stop = text.find_first_of(" >\t\r\n", i);
    *end = stop == std::string_view::npos ? text.size() : stop;
    return text.substr(i, *end - i);
}

}  // namespace

void parse_picture_entries(std::string_view text, const std::string& folder, long line,
                           std::vector<picture_entry>* entries,
                           std::vector<package_problem>* problems) {
    entries->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        picture_entry entry;
        if (!read_entry(piece, &entry)) {
            problems->push_back({line, "picture",
                                 "图片项不符合格式: " + utf8_from_gbk(std::string(piece).c_str())});
            continue;
        }
        entry.file = folder + "/" + utf8_from_gbk(entry.name.c_str()) + ".tbi";
        entry.present = is_file(entry.file);
        entries->push_back(std::move(entry));
    }
}

void find_desc_pictures(std::string_view text, const char* key, const std::string& folder,
                        std::vector<desc_picture>* pictures) {
    static constexpr std::string_view IMG_OPEN = "<img>", IMG_CLOSE = "</img>";
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if ((c == 's' || c == 'S') && starts_with_nocase(text.substr(i), "src")) {
            size_t j = i + 3;
            while (j < text.size() && text[j] == ' ') j++;
            if (j < text.size() && text[j] == '=') {
                size_t end = j;
                add_picture(attribute_value(text, j, &end), key, folder, pictures);
                i = end + 1;
                continue;
            }
            i = j;
            continue;
        }
        if (c == '<' && starts_with_nocase(text.substr(i), IMG_OPEN)) {
            const size_t from = i + IMG_OPEN.size();
            const size_t close = text.find(IMG_CLOSE, from);
            if (close == std::string_view::npos) break;
            add_picture(text.substr(from, close - from), key, folder, pictures);
            i = close + IMG_CLOSE.size();
            continue;
        }
        i++;
    }
}
