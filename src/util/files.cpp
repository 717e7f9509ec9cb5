#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "util/file_handle.h"

namespace {

// Cuts the text to size - 1 bytes so that the NUL fits: with size 8, a text of 10 bytes gives 7
// and the NUL. A null or zero-sized output is left alone.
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
    file_ptr f(fopen((path + "/user-dirs.dirs").c_str(), "r"));
    if (!f) return std::string();
    char line[1024];
    std::string found;
    while (fgets(line, sizeof line, f.get())) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        // 16 is the length of "XDG_DESKTOP_DIR=", so the value starts right after the equals sign.
        if (strncmp(p, "XDG_DESKTOP_DIR=", 16) != 0) continue;
        std::string value = p + 16;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r' ||
                                  value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // The quotes come off before the $HOME test, which looks only at the very start of the
        // value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Desk" becomes "/home/u/Desk"; 5 is the length of "$HOME".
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
    // Without blocking: a FIFO with no writer would hold the caller up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

int is_directory(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return 0;
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

long file_size(const char* path) {
    if (!path) return -1;
    file_ptr f(fopen(path, "rb"));
    if (!f) return -1;
    if (fseek(f.get(), 0, SEEK_END) != 0) return -1;
    return ftell(f.get());
}

void desktop_path(char* out, size_t size) {
    const char* home_env = getenv("HOME");
    // Trailing slashes are removed, so "/home/u/" gives "/home/u/Desktop" without a doubled slash.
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
        // O_EXCL makes the test for a free name and the creation one step, so two programs cannot
        // both get the same file.
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a taken name is worth another try; any other error would meet the next name too and
        // goes back at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string name_beside(const std::string& path, const char* tag) {
    // The counter is atomic and shared by all threads, so each call takes its own number; the
    // process id keeps running programs apart.
    static std::atomic<unsigned long> next{0};
    return path + tag + std::to_string(getpid()) + "-" + std::to_string(next++);
}

namespace {

// Bytes the content of a replacement is gathered in before each write.
constexpr size_t REPLACE_BUFFER_BYTES = 65536;

replace_steps default_steps;
std::atomic<replace_steps*> steps_in_force{nullptr};

// Looked up anew for every call, so a newly installed set takes effect at the next step, even in
// the middle of a replacement.
replace_steps& steps() {
    replace_steps* set = steps_in_force.load();
    return set ? *set : default_steps;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads errno, so it has to come before any call that could change it.
std::string failure(const char* what, const std::string& name) {
    return std::string(what) + " " + name + ": " + strerror(errno);
}

// Writes the content into the open temporary and syncs it; closes it in every case.
bool fill_temporary(int fd, const std::string& name, unsigned mode, bool exact_mode,
                    const std::function<bool(replace_output&)>& content, replace_result* r) {
    replace_output out(fd);
    r->failed_at = replace_step::write;
    // The mode given to open is reduced by the umask; fchmod sets the exact bits. A failure here
    // is reported under the write step.
    bool ok = !exact_mode || fchmod(fd, static_cast<mode_t>(mode)) == 0;
    if (ok && !content(out)) {
        ok = false;
        // The remaining bytes are flushed to tell two cases apart: if that works, the content gave
        // up by itself and the message stays empty; if not, a write failed and errno names the
        // reason.
        r->content_refused = out.flush();
    }
    // put leaves up to 65535 bytes in the buffer, so the tail reaches the file only through this
    // flush, which has to come before the sync.
    ok = ok && out.flush();
    if (ok) {
        r->failed_at = replace_step::sync;
        ok = steps().sync(fd) == 0;
    }
    if (!ok && !r->content_refused) r->message = failure("cannot write", name);
    // A close can report a late write error, which also counts as failure. An earlier error keeps
    // its own message.
    if (close(fd) != 0 && ok) {
        ok = false;
        r->message = failure("cannot write", name);
    }
    return ok;
}

}  // namespace

ssize_t replace_steps::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int replace_steps::sync(int fd) {
    return ::fsync(fd);
}

int put_in_place(const std::string& part, const std::string& path) {
    if (::rename(part.c_str(), path.c_str()) == 0) return 1;
    const int error = errno;
    unlink(part.c_str());
    errno = error;
    return 0;
}

int replace_steps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int replace_steps::sync_folder(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = ::fsync(fd);
    // close may overwrite errno, and the caller still needs the reason why fsync failed.
    const int saved = errno;
    close(fd);
    errno = saved;
    return result;
}

// Ownership does not pass: the set has to outlive its use, and the caller can put the returned one
// back afterwards.
replace_steps* set_replace_steps(replace_steps* set) {
    return steps_in_force.exchange(set);
}

bool replace_output::put(const void* data, size_t size) {
    if (failed_) return false;
    buffer_.append(static_cast<const char*>(data), size);
    // Bytes are written only once 65536 have gathered, so true may mean "buffered" and not yet
    // "written".
    return buffer_.size() < REPLACE_BUFFER_BYTES || flush();
}

bool replace_output::flush() {
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        const ssize_t n = steps().write(fd_, buffer_.data() + done, buffer_.size() - done);
        // A signal came before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno. EIO supplies a reason, and treating it as failure
            // keeps the loop from running forever.
            if (n == 0) errno = EIO;
            failed_ = true;
        } else {
            // A write may take fewer bytes than asked; the loop goes on from the first one not
            // taken.
            done += static_cast<size_t>(n);
        }
    }
    // Emptied after a failure too: the stream is then broken for good and its bytes are not needed
    // again.
    buffer_.clear();
    return !failed_;
}

replace_result replace_file_whole(const std::string& path, const char* tag, unsigned mode,
                                  bool exact_mode,
                                  const std::function<bool(replace_output&)>& content) {
    replace_result r;
    std::string name;
    const int fd = create_beside(path, tag, mode, &name);
    if (fd < 0) {
        // EEXIST at this point means that all 100 names were taken. failed_at still has its
        // initial value, create.
        r.message = errno == EEXIST ? "cannot find a free temporary name beside " + path
                                    : failure("cannot create", name);
        return r;
    }
    if (!fill_temporary(fd, name, mode, exact_mode, content, &r)) {
        unlink(name.c_str());
        return r;
    }
    r.failed_at = replace_step::rename;
    // Both names lie in the same folder, so the rename stays within one directory and swaps the
    // file in one step.
    if (steps().rename(name.c_str(), path.c_str()) != 0) {
        r.message = failure("cannot replace", path);
        unlink(name.c_str());
        return r;
    }
    r.failed_at = replace_step::sync_folder;
    const std::string folder = folder_of(path);
    if (steps().sync_folder(folder.c_str()) != 0) {
        // The rename is already done: `path` holds the new content and no temporary is left to
        // unlink, though `replaced` stays false. Callers tell this case by failed_at.
        r.message = failure("cannot sync the folder", folder);
        return r;
    }
    r.replaced = true;
    return r;
}

namespace {

struct free_deleter {
    void operator()(char* p) const { free(p); }
};

}  // namespace

std::string real_path(const std::string& path) {
    std::unique_ptr<char, free_deleter> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : std::string();
}

bool real_path_inside(const std::string& file, const std::string& folder) {
    return !file.empty() && !folder.empty() && file.size() > folder.size() + 1 &&
           file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/';
}

bool file_inside_folder(const std::string& file, const std::string& folder) {
    return real_path_inside(real_path(file), real_path(folder));
}
