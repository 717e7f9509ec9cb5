#include "package/package_pictures.h"

#include <dirent.h>
#include <sys/stat.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/byte_scan.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Where a description's picture is looked for by its name, in this order.
constexpr const char* STANDARD_SUBFOLDERS[] = {"", "desc", "contentPic"};

// The UTF-8 form of a name or path of the package (GBK); most are ASCII and stay as they are.
std::string utf8_name(std::string_view gbk) {
    for (char c : gbk)
        if (static_cast<unsigned char>(c) >= 0x80) return utf8_from_gbk(std::string(gbk).c_str());
    return std::string(gbk);
}

bool is_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Parts of a picture entry kept: more than any of its forms has, its last colon included.
constexpr size_t ENTRY_PARTS_KEPT = 7;

// The ':'-separated parts of `text`: the first ENTRY_PARTS_KEPT of them, and how many there are.
struct colon_parts {
    std::string_view part[ENTRY_PARTS_KEPT];
    size_t count = 0;
};

colon_parts split_colons(std::string_view text) {
    colon_parts parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        if (parts.count < ENTRY_PARTS_KEPT)
            parts.part[parts.count] = text.substr(start, colon - start);
        parts.count++;
        if (colon == std::string_view::npos) return parts;
        start = colon + 1;
    }
}

// Reads one entry (without its ';') into `out`, every member but file and present. 0 when it
// is no entry.
int read_entry(std::string_view entry, picture_entry* out) {
    const size_t bar = entry.find('|');
    if (bar == std::string_view::npos) return 0;
    const colon_parts parts = split_colons(entry.substr(0, bar));
    const std::string_view* part = parts.part;
    size_t count = parts.count;
    // "NAME:1:0:" and the dropped colon "NAME:1:0" read alike. More parts than are kept are
    // no entry either way.
    if (count > 3 && count <= ENTRY_PARTS_KEPT && part[count - 1].empty()) count--;
    if (count < 3 || part[0].empty() || !all_digits(part[2])) return 0;
    // Type 0, which some writers give every picture, is a main picture.
    if ((part[1] == "1" || part[1] == "0") && count == 3) {
        out->type = 1;
        out->pid_vid.clear();
    } else if (part[1] == "2" && count == 5 && all_digits(part[3]) && all_digits(part[4])) {
        out->type = 2;
        out->pid_vid.assign(part[3]);
        out->pid_vid += ':';
        out->pid_vid.append(part[4]);
    } else {
        return 0;
    }
    out->url.assign(entry.substr(bar + 1));
    out->name.assign(part[0]);
    out->position = part[2].size() > 9 ? -1 : 0;
    if (out->position == 0)
        for (char digit : part[2]) out->position = out->position * 10 + (digit - '0');
    return 1;
}

// `prefix` is lower case ASCII.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != prefix[i]) return false;
    }
    return true;
}

// The place of `c` in text[from, to), or `to`.
size_t find_byte(std::string_view text, char c, size_t from, size_t to) {
    return find_either_byte(text.data(), from, to, c, c);
}

// The place of the first `a` or `b` in text[from, size), or size.
size_t find_either(std::string_view text, char a, char b, size_t from) {
    return find_either_byte(text.data(), from, text.size(), a, b);
}

// Whether `path` holds "://".
bool has_scheme_mark(std::string_view path) {
    for (size_t colon = find_byte(path, ':', 0, path.size()); colon + 2 < path.size();
         colon = find_byte(path, ':', colon + 1, path.size()))
        if (path[colon + 1] == '/' && path[colon + 2] == '/') return true;
    return false;
}

bool is_web_address(std::string_view path) {
    return path.empty() || has_scheme_mark(path) || starts_with_nocase(path, "//") ||
           starts_with_nocase(path, "data:");
}

// Eight bytes at a time: a description names some 24 paths per item.
bool is_ascii(std::string_view text) {
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); i++) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
}

// The place of the last '\\' or '/' of `path`, or npos.
size_t last_separator(std::string_view path) {
    size_t end = path.size();  // the bytes before it are still to be looked at
#ifdef __SSE2__
    // Sixteen bytes at a time from the end: a file name is mostly shorter than 32.
    const __m128i slash = _mm_set1_epi8('/'), backslash = _mm_set1_epi8('\\');
    for (; end >= 16; end -= 16) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(path.data() + end - 16));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, slash), _mm_cmpeq_epi8(bytes, backslash)));
        if (hits)
            return end - 16 +
                   (31 - static_cast<size_t>(__builtin_clz(static_cast<unsigned>(hits))));
    }
#endif
    while (end > 0) {
        end--;
        if (path[end] == '/' || path[end] == '\\') return end;
    }
    return std::string_view::npos;
}

// Sets `file` to the file `path` (GBK, as the description writes it) stands for in `folder`, or
// to "", and `inside` to whether it lies inside the folder with its links resolved.
void resolve_local(std::string_view path, package_folder_index& folder, std::string* file,
                   bool* inside) {
    file->clear();
    *inside = false;
    std::string converted;
    if (!is_ascii(path)) {
        converted = utf8_from_gbk(std::string(path).c_str());
        path = converted;
    }
    const size_t slash = last_separator(path);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return;
    // A relative path names a subfolder of the package's folder ("contentPic/NAME.jpg").
    const bool relative = path.size() < 2 || path[1] != ':';
    if (relative && slash != std::string_view::npos && relative_inside(path)) {
        std::string subfolder(path.substr(0, slash));
        std::replace(subfolder.begin(), subfolder.end(), '\\', '/');
        if (folder.has_file(subfolder, name, inside)) {
            *file = folder.path() + "/" + subfolder + "/" + std::string(name);
            return;
        }
    }
    if (const char* sub = folder.first_holding(name, inside))
        *file = folder.path() + (*sub ? "/" : "") + sub + "/" + std::string(name);
}

// The paths one text names, each looked up once however often the text names it: a description
// may name one picture a million times.
class named_paths {
  public:
    // Forgets the paths of the last text.
    void reset() {
        memset(slots_, 0, sizeof slots_);
        count_ = 0;
        if (!many_.empty()) many_ = {};  // a text of many paths leaves no table behind
    }
    // The entry of `path` among those named so far, or npos (then it is named from now on,
    // as entry `entry`).
    size_t find_or_add(std::string_view path, size_t entry) {
        const size_t hash = hash_of(path);
        if (count_ == FEW_PATHS) {
            const auto [at, fresh] = many_.emplace(path, entry);
            return fresh ? std::string_view::npos : at->second;
        }
        // A small table of its own (most descriptions name some 24 paths): no allocation.
        for (size_t slot = hash & (SLOTS - 1);; slot = (slot + 1) & (SLOTS - 1)) {
            if (slots_[slot] == 0) {
                few_[count_] = {path.data(), path.size(), hash, entry};
                slots_[slot] = static_cast<unsigned char>(++count_);
                break;
            }
            const named& known = few_[slots_[slot] - 1];
            if (known.hash == hash && std::string_view(known.data, known.size) == path)
                return known.entry;
        }
        if (count_ == FEW_PATHS)
            for (const named& known : few_)
                many_.emplace(std::string_view(known.data, known.size), known.entry);
        return std::string_view::npos;
    }

  private:
    // A hash of the path eight bytes at a time, each step a rotation and an exclusive or (some
    // 24 paths of some 60 bytes an item), mixed once at the end: paths it does not tell apart
    // are compared.
    static size_t hash_of(std::string_view path) {
        uint64_t hash = path.size();
        size_t i = 0;
        for (; i + 8 <= path.size(); i += 8) {
            uint64_t word;
            memcpy(&word, path.data() + i, 8);
            hash = (hash << 7 | hash >> 57) ^ word;
        }
        uint64_t last = 0;
        memcpy(&last, path.data() + i, path.size() - i);
        hash = ((hash << 7 | hash >> 57) ^ last) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(hash ^ hash >> 29);
    }
    // Paths the small table takes, in twice as many slots; a larger table beyond.
    static constexpr size_t FEW_PATHS = 32;
    static constexpr size_t SLOTS = 2 * FEW_PATHS;
    struct named {  // left uninitialised until used
        const char* data;
        size_t size;
        size_t hash;
        size_t entry;
    };
    named few_[FEW_PATHS];
    unsigned char slots_[SLOTS] = {};  // 1 + the place in few_ of each path, 0 for none
    size_t count_ = 0;
    std::unordered_map<std::string_view, size_t> many_;
};

void add_picture(std::string_view path, std::string_view key, package_folder_index& folder,
                 std::vector<desc_picture>* pictures, size_t* used, named_paths* named) {
    while (!path.empty() && (path.front() == ' ')) path.remove_prefix(1);
    while (!path.empty() && (path.back() == ' ')) path.remove_suffix(1);
    if (is_web_address(path)) return;
    const size_t known = named->find_or_add(path, *used);
    if (known != std::string_view::npos) {
        (*pictures)[known].count++;
        return;
    }
    if (*used == pictures->size()) pictures->emplace_back();
    desc_picture& picture = (*pictures)[(*used)++];
    if (std::string_view(picture.key) != key) picture.key = key;  // a reused entry mostly has it
    picture.path.assign(path);
    picture.count = 1;
    resolve_local(path, folder, &picture.file, &picture.inside);
}

// The place of the next '<' from `from` that an 'i' or 'I' follows, where an img tag or
// element may begin, or npos: the other tags of a description are passed over in the search.
size_t next_img(std::string_view text, size_t from) {
    const char* s = text.data();
    const size_t size = text.size();
    size_t i = from;
#ifdef __SSE2__
    const __m128i open = _mm_set1_epi8('<'), letter = _mm_set1_epi8('i');
    const __m128i case_bit = _mm_set1_epi8(0x20);
    for (; i + 17 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const int hits = _mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(_mm_or_si128(next, case_bit), letter)));
        if (hits) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i + 1 < size; i++)
        if (s[i] == '<' && (s[i + 1] | 0x20) == 'i') return i;
    return std::string_view::npos;
}

// The three bytes at `name` are "src" in any case: 'S' | 0x20 is 's', and only 'S' and 's'
// give it; so for 'r' and 'c'.
bool is_src(const char* name) {
    return (name[0] | 0x20) == 's' && (name[1] | 0x20) == 'r' && (name[2] | 0x20) == 'c';
}

// The value of the attribute whose '=' is at `at`; `*end` is where the scan goes on.
std::string_view attribute_value(std::string_view text, size_t at, size_t* end) {
    size_t i = at + 1;
    while (i < text.size() && text[i] == ' ') i++;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const size_t stop = find_byte(text, text[i], i + 1, text.size());
        *end = stop;
        return text.substr(i + 1, stop - i - 1);
    }
    const size_t stop = text.find_first_of(" >\t\r\n", i);
    *end = stop == std::string_view::npos ? text.size() : stop;
    return text.substr(i, *end - i);
}

}  // namespace

bool has_parent_part(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool relative_inside(std::string_view path) {
    return !path.empty() && path[0] != '/' && path[0] != '\\' && !has_parent_part(path);
}

std::string desc_picture_place(std::string_view path, const std::string& folder) {
    const std::string text = utf8_name(path);
    const size_t slash = last_separator(text);
    const bool relative = text.size() < 2 || text[1] != ':';
    std::string place = text;
    if (!relative || !relative_inside(text) || slash == std::string::npos)
        place = std::string(STANDARD_SUBFOLDERS[1]) + "/" +
                (slash == std::string::npos ? text : text.substr(slash + 1));
    std::replace(place.begin(), place.end(), '\\', '/');
    return folder + "/" + place;
}

std::string_view picture_stem(std::string_view name) {
    // GBK: a '\\' or '/' may be the second byte of a character, which is no separator.
    size_t stem = 0;
    for (size_t i = 0; i < name.size(); i += gbk_char_length(name.data(), i, name.size()))
        if (name[i] == '/' || name[i] == '\\') stem = i + 1;
    return name.substr(stem);
}

bool package_folder_index::has_file(std::string_view subfolder, std::string_view name,
                                    bool* inside) {
    listing& files = list(subfolder);
    if (files.files.empty()) return false;
    const auto found = files.files.find(name);
    if (found == files.files.end()) return false;
    if (inside) *inside = file_inside(files, found->first, &found->second);
    return true;
}

bool package_folder_index::real_inside(const std::string& path) {
    if (real_folder_.empty()) real_folder_ = real_path(folder_);
    const std::string real = real_path(path);
    return real == real_folder_ ? !real.empty() : real_path_inside(real, real_folder_);
}

bool package_folder_index::file_inside(listing& files, const std::string& name, file_info* file) {
    if (file->inside >= 0) return file->inside;
    const std::string folder = files.subfolder.empty() ? folder_ : folder_ + "/" + files.subfolder;
    if (file->link) {
        if (real_folder_.empty()) real_folder_ = real_path(folder_);
        file->inside = real_path_inside(real_path(folder + "/" + name), real_folder_);
    } else {
        // A file itself lies where its subfolder does.
        if (files.inside < 0) files.inside = real_inside(folder);
        file->inside = files.inside;
    }
    return file->inside;
}

const char* package_folder_index::first_holding(std::string_view name, bool* inside) {
    if (!standard_listed_) {
        for (size_t i = 0; i < std::size(STANDARD_SUBFOLDERS); i++) {
            standard_[i] = &list(STANDARD_SUBFOLDERS[i]);
            standard_empty_ = standard_empty_ && standard_[i]->files.empty();
        }
        standard_listed_ = true;
    }
    if (standard_empty_) return nullptr;
    for (size_t i = 0; i < std::size(STANDARD_SUBFOLDERS); i++) {
        const auto found = standard_[i]->files.find(name);
        if (found == standard_[i]->files.end()) continue;
        if (inside) *inside = file_inside(*standard_[i], found->first, &found->second);
        return STANDARD_SUBFOLDERS[i];
    }
    return nullptr;
}

package_folder_index::listing& package_folder_index::list(std::string_view subfolder) {
    for (const auto& known : listings_)
        if (known->subfolder == subfolder) return *known;
    auto made = std::make_unique<listing>();
    made->subfolder = subfolder;
    const std::string path = subfolder.empty() ? folder_ : folder_ + "/" + made->subfolder;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            bool link = entry->d_type == DT_LNK;
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_UNKNOWN || link) {
                const std::string file = path + "/" + entry->d_name;
                struct stat info;
                link = lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
                regular = is_file(file);
            }
            if (regular) made->files.emplace(entry->d_name, file_info{link, -1});
        }
        closedir(dir);
    }
    listings_.push_back(std::move(made));
    return *listings_.back();
}

void parse_picture_entries(std::string_view text, package_folder_index& folder, long line,
                           std::vector<picture_entry>* entries,
                           std::vector<package_problem>* problems) {
    // The entries already there are written over: no allocation for most of them.
    size_t used = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (used == entries->size()) entries->emplace_back();
        picture_entry& entry = (*entries)[used];
        if (!read_entry(piece, &entry)) {
            problems->push_back({line, "picture",
                                 "图片项不符合格式: " + utf8_from_gbk(std::string(piece).c_str())});
            continue;
        }
        used++;
        entry.file.assign(folder.path());
        entry.file += '/';
        const size_t name_at = entry.file.size();
        entry.file += utf8_name(entry.name);
        entry.file += ".tbi";
        const std::string_view file = std::string_view(entry.file).substr(name_at);
        const size_t slash = find_either_byte(entry.name.data(), 0, entry.name.size(), '/', '\\') ==
                                     entry.name.size()
                                 ? std::string_view::npos
                                 : last_separator(file);
        entry.inside = false;
        if (slash == std::string_view::npos) {
            entry.present = folder.has_file("", file, &entry.inside);
            continue;
        }
        // A name with a folder part ("201102\goods_img\NAME") names a file of a subfolder,
        // when it stays inside the package's folder; any other is never looked up.
        entry.present = false;
        if (!relative_inside(file)) continue;
        std::replace(entry.file.begin() + static_cast<std::ptrdiff_t>(name_at), entry.file.end(),
                     '\\', '/');
        const std::string_view placed = std::string_view(entry.file).substr(name_at);
        entry.present =
            folder.has_file(placed.substr(0, slash), placed.substr(slash + 1), &entry.inside);
    }
    entries->resize(used);
}

void find_desc_pictures(std::string_view text, const char* key, package_folder_index& folder,
                        std::vector<desc_picture>* pictures, size_t* used) {
    const std::string_view key_name(key);
    static constexpr std::string_view IMG_OPEN = "<img>", IMG_CLOSE = "</img>";
    // Kept from text to text, so that no table is made for each.
    static thread_local named_paths named;
    named.reset();
    // Pictures are named inside img tags: from one '<' to the next, the text between is skipped,
    // and so is every other tag.
    size_t i = 0;
    while ((i = next_img(text, i)) != std::string_view::npos) {
        // next_img() found "<i" or "<I"; "mg" in either case makes an img tag or element.
        const char* s = text.data() + i;
        if (i + 4 > text.size() || (s[2] | 0x20) != 'm' || (s[3] | 0x20) != 'g') {
            i++;
            continue;
        }
        const char after = i + 4 < text.size() ? s[4] : '\0';
        if (after == '>') {
            const size_t from = i + IMG_OPEN.size();
            const size_t close = text.find(IMG_CLOSE, from);
            if (close == std::string_view::npos) return;
            add_picture(text.substr(from, close - from), key_name, folder, pictures, used, &named);
            i = close + IMG_CLOSE.size();
            continue;
        }
        if (!(after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '/')) {
            i++;
            continue;
        }
        // An attribute named src ends before an '=' (spaces between allowed): the tag is
        // searched for its '=' signs, not letter by letter, up to the first '>' that is not in
        // a src value.
        size_t j = i + 1;  // where a src name may begin
        size_t k = j;      // where the next '=' or the tag's end is looked for
        for (;;) {
            const size_t eq = find_either(text, '=', '>', k);
            if (eq == text.size() || text[eq] == '>') {
                i = eq;
                break;
            }
            size_t name_end = eq;
            while (name_end > j && text[name_end - 1] == ' ') name_end--;
            if (name_end < j + 3 || !is_src(text.data() + name_end - 3)) {
                k = eq + 1;
                continue;
            }
            size_t value_end = eq;
            add_picture(attribute_value(text, eq, &value_end), key_name, folder, pictures, used,
                        &named);
            // An unquoted value ends at the tag's '>'; a quoted one may hold '>', and the tag
            // goes on after it.
            if (value_end < text.size() && text[value_end] == '>') {
                i = value_end;
                break;
            }
            j = k = std::min(value_end + 1, text.size());
        }
    }
}
