#include "catalogue.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

struct file_closer {
    void operator()(FILE* f) const { fclose(f); }
};

bool ends_with(const std::string& text, const std::string& suffix) {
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
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int read_whole_file(const std::string& path, std::string* out) {
    std::unique_ptr<FILE, file_closer> f(fopen(path.c_str(), "rb"));
    if (!f) return 0;
    out->clear();
    char buffer[16384];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f.get())) > 0) out->append(buffer, n);
    return ferror(f.get()) ? 0 : 1;
}

std::string fill_base(const std::string& text, const std::string& base) {
    static const std::string marker = "{{base}}";
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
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
    if (request_path.find('\0') != std::string::npos) return 0;
    std::string path = cat.dir + "/www" + request_path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!ends_with(path, "/")) path += "/";
        path += "index.html";
        if (stat(path.c_str(), &st) != 0) return 0;
    } else if (stat(path.c_str(), &st) != 0) {
        return 0;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    *out = path;
    return 1;
}
