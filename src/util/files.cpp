#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct file_closer {
    void operator()(FILE* f) const { fclose(f); }
};
using stdio_file = std::unique_ptr<FILE, file_closer>;

void copy_out(const std::string& text, char* out, size_t size) {
    if (!out || size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: a quoted path that may begin with $HOME.
// Empty when the file or the line is missing.
std::string xdg_desktop_dir(const std::string& home) {
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string path = (config && *config) ? std::string(config) : home + "/.config";
    stdio_file f(fopen((path + "/user-dirs.dirs").c_str(), "r"));
    if (!f) return std::string();
    char line[1024];
    std::string found;
    while (fgets(line, sizeof line, f.get())) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (strncmp(p, "XDG_DESKTOP_DIR=", 16) != 0) continue;
        std::string value = p + 16;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r' ||
                                  value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        found = value;  // the last assignment wins, as in a shell
    }
    // Only an absolute path is usable.
    if (found.empty() || found[0] != '/') return std::string();
    return found;
}

}  // namespace

int file_exists(const char* path) {
    if (!path) return 0;
    stdio_file f(fopen(path, "rb"));
    return f ? 1 : 0;
}

int is_directory(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return 0;
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

long file_size(const char* path) {
    if (!path) return -1;
    stdio_file f(fopen(path, "rb"));
    if (!f) return -1;
    if (fseek(f.get(), 0, SEEK_END) != 0) return -1;
    return ftell(f.get());
}

void desktop_path(char* out, size_t size) {
    const char* home_env = getenv("HOME");
    std::string home = home_env ? home_env : "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::string desktop = xdg_desktop_dir(home);
    if (desktop.empty()) desktop = home + "/Desktop";
    copy_out(desktop, out, size);
}

const char* last_path_component(const char* path) {
    if (!path) return path;
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

namespace {

constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

}  // namespace

int create_beside(const std::string& path, const char* tag, unsigned mode, std::string* name) {
    for (int n = 0; n < TEMPORARY_NAME_ATTEMPTS; n++) {
        *name = path + tag + std::to_string(getpid()) + "-" + std::to_string(n);
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
