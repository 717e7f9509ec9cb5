#include "util/outside_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// How much more room a file that grows while it is read gets at a time.
constexpr size_t GROWTH_STEP = 4096;

// A descriptor that closes itself.
struct fd_holder {
    int fd;
    ~fd_holder() {
        if (fd >= 0) close(fd);
    }
};

int refuse(const std::string& path, const std::string& why, std::string* out, std::string* error) {
    out->clear();
    *error = path + ": " + why;
    return -1;
}

std::string bound_text(size_t max_bytes) {
    return "larger than " + std::to_string(max_bytes) + " bytes, not read";
}

}  // namespace

int read_outside_file(const std::string& path, size_t max_bytes, std::string* out,
                      std::string* error) {
    out->clear();
    fd_holder file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return refuse(path, std::string("cannot be read: ") + strerror(errno), out, error);
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return refuse(path, std::string("cannot be read: ") + strerror(errno), out, error);
    if (!S_ISREG(info.st_mode)) return refuse(path, "not a regular file, not read", out, error);
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > max_bytes)
        return refuse(path, bound_text(max_bytes), out, error);
    // One byte past the size tells a file that grew since fstat; it is read on in steps.
    out->resize(static_cast<size_t>(info.st_size) + 1);
    size_t held = 0;
    for (;;) {
        ssize_t n = read(file.fd, out->data() + held, out->size() - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return refuse(path, std::string("cannot be read: ") + strerror(errno), out, error);
        if (n == 0) break;
        held += static_cast<size_t>(n);
        if (held > max_bytes) return refuse(path, bound_text(max_bytes), out, error);
        if (held == out->size()) out->resize(held + std::min(GROWTH_STEP, max_bytes + 1 - held));
    }
    out->resize(held);
    return 1;
}
