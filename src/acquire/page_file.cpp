#include "acquire/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "acquire/page_limits.h"

namespace {

// An open file descriptor that closes itself.
struct descriptor {
    int fd;
    ~descriptor() {
        if (fd >= 0) close(fd);
    }
};

std::string too_large() {
    return "超过 " + std::to_string(PAGE_TEXT_MAX_BYTES / (1024 * 1024)) + " MiB";
}

int fail(std::string* error, std::string why) {
    *error = std::move(why);
    return 0;
}

}  // namespace

int read_page_file(const char* path, std::string* out, std::string* error) {
    out->clear();
    descriptor file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return fail(error, strerror(errno));
    struct stat info;
    if (fstat(file.fd, &info) != 0) return fail(error, strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail(error, "不是普通文件");
    if (static_cast<unsigned long long>(info.st_size) > PAGE_TEXT_MAX_BYTES)
        return fail(error, too_large());
    // The file may grow while it is read: the buffer grows to one byte past the limit, which
    // is enough to refuse it.
    out->resize(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out->size()) {
            if (got > PAGE_TEXT_MAX_BYTES) break;
            out->resize(PAGE_TEXT_MAX_BYTES + 1);
        }
        const ssize_t n = read(file.fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error, strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > PAGE_TEXT_MAX_BYTES) return fail(error, too_large());
    out->resize(got);
    return 1;
}
