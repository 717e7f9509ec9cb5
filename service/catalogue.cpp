/*
 * Turns request paths, shop names and item ids into real file paths inside the catalogue, and
 * prepares the file contents for serving. The three path functions first refuse bad input by its
 * text alone, then build a path under their own subfolder and pass it to confined_file, which
 * resolves links and has the last word. They return 1 and set the output on success; on 0 the
 * output is left as it was.
 */
#include "catalogue.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "query.h"
#include "util/file_handle.h"

namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    // The size test must come first: with a text shorter than the suffix the subtraction would
    // wrap around.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// True when some "/"-separated segment is "..", so the path would climb out of www.
bool climbs_out(const std::string& path) {
    size_t start = 0;
    // Whole segments are compared, so "/a/.." is refused while "/a/..b" passes. After the last
    // segment, start becomes size + 1, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// The real path of `path`, symbolic links and "." / ".." resolved; empty when it does not exist.
std::string real_path_of(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return std::string();
    return buffer;
}

// Gives the real path of `path` when it is a regular file whose real path lies inside the real
// `root` folder, so a symbolic link cannot lead a request out of the catalogue.
int confined_file(const std::string& root, const std::string& path, std::string* out) {
    std::string real_root = real_path_of(root);
    std::string real = real_path_of(path);
    if (real_root.empty() || real.empty()) return 0;
    // The closing slash makes the prefix end at a folder boundary; without it a root of /c/www
    // would also accept /c/www2/x.
    if (real_root.back() != '/') real_root += '/';
    if (real.compare(0, real_root.size(), real_root) != 0) return 0;
    struct stat st;
    // Folders, devices and pipes are refused here, so a caller gets a path it can read to an end.
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    *out = real;
    return 1;
}

bool is_shop_name(const std::string& name) {
    // The explicit length 2 keeps the NUL in the set; built from a plain C string, the set would
    // be just "/".
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// The page number of the last "pageNo=" in the query (1 without one); 0 when it is not 1 to
// SHOP_PAGE_MAX in decimal digits.
int last_page_number(const std::string& raw_query) {
    std::string value = "1";
    query_raw_value(raw_query, "pageNo", true, &value);
    // Capping the length at the limit's own digit count, 4 for 9999, keeps the sum below from
    // overflowing. Leading zeros count: "0012" gives 12, but "00012" is refused.
    const size_t digits_max = std::to_string(SHOP_PAGE_MAX).size();
    if (value.empty() || value.size() > digits_max) return 0;
    int number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= SHOP_PAGE_MAX ? number : 0;
}

}  // namespace

int read_whole_file(const std::string& path, std::string* out) {
    file_ptr f(fopen(path.c_str(), "rb"));
    if (!f) return 0;
    out->clear();
    char buffer[16384];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f.get())) > 0) out->append(buffer, n);
    // fread returns 0 both at the end and on an error, so ferror decides. After a read error the
    // output holds what was read before it; when the file cannot be opened it is untouched.
    return ferror(f.get()) ? 0 : 1;
}

std::string fill_base(const std::string& text, const std::string& base) {
    static const std::string marker = "{{base}}";
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    // The search goes on after the marker in the source text, so a marker inside the base itself
    // is not expanded again.
    for (size_t at; (at = text.find(marker, from)) != std::string::npos; from = at + marker.size())
        out.append(text, from, at - from).append(base);
    out.append(text, from, std::string::npos);
    return out;
}

std::string content_type_of(const std::string& path, bool* is_text) {
    struct kind {
        const char* extension;
        const char* type;
        bool text;
    };
    // Pages carry no charset: a page says its own in a meta tag (sample shop pages are GBK).
    static const kind kinds[] = {
        {".html", "text/html", true},
        {".htm", "text/html", true},
        {".txt", "text/plain; charset=utf-8", true},
        {".json", "application/json; charset=utf-8", true},
        {".css", "text/css", true},
        {".js", "application/javascript", true},
        {".jpg", "image/jpeg", false},
        {".jpeg", "image/jpeg", false},
        {".png", "image/png", false},
        {".gif", "image/gif", false},
        {".bmp", "image/bmp", false},
        {".webp", "image/webp", false},
        {".ico", "image/x-icon", false},
    };
    // Lowercased so that "A.JPG" matches ".jpg". Each extension carries its dot and must end the
    // name, so ".htm" cannot match a ".html" file and the table's order does not matter.
    std::string name = lower(path);
    for (const kind& k : kinds) {
        if (ends_with(name, k.extension)) {
            *is_text = k.text;
            return k.type;
        }
    }
    *is_text = false;
    return "application/octet-stream";
}

int is_item_id(const std::string& id) {
    if (id.empty() || id.size() > 20) return 0;
    for (char c : id)
        if (c < '0' || c > '9') return 0;
    return 1;
}

int static_file_path(const catalogue& cat, const std::string& request_path, std::string* out) {
    if (request_path.empty() || request_path[0] != '/' || climbs_out(request_path)) return 0;
    // A NUL would cut the path short at c_str(), and the file looked up would differ from the path
    // that was checked.
    if (request_path.find('\0') != std::string::npos) return 0;
    std::string root = cat.dir + "/www";
    std::string path = root + request_path;
    struct stat st;
    // With a folder "docs", both "/docs" and "/docs/" become "/docs/index.html". When stat fails
    // the path stays as it is and confined_file refuses it.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!ends_with(path, "/")) path += "/";
        path += "index.html";
    }
    return confined_file(root, path, out);
}

int shop_page_path(const catalogue& cat, const std::string& name, const std::string& raw_query,
                   std::string* out) {
    int page = last_page_number(raw_query);
    if (!is_shop_name(name) || page == 0) return 0;
    std::string root = cat.dir + "/shop";
    // The file name is rebuilt from the number, so "pageNo=03" opens 3.html.
    return confined_file(root, root + "/" + name + "/" + std::to_string(page) + ".html", out);
}

int item_page_path(const catalogue& cat, const std::string& id, std::string* out) {
    // An id of digits alone cannot hold a slash or a dot, so it names one file directly in the
    // folder.
    if (!is_item_id(id)) return 0;
    const std::string root = cat.dir + "/pages";
    return confined_file(root, root + "/" + id + ".html", out);
}
