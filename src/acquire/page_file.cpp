/*
 * Reads saved pages whole under a size limit, parses each into a part and gathers the parts into
 * items. The loop in `read_page_files` holds one open group: a part with an item closes the group
 * before it and starts a new one, a description joins the open one. A file that fails goes to
 * `on_problem` and leaves the open group as it was.
 */
#include "acquire/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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
    // Checked before anything is allocated. A negative size would turn huge in the cast and be
    // refused too.
    if (static_cast<unsigned long long>(info.st_size) > PAGE_TEXT_MAX_BYTES)
        return fail(error, too_large());
    // The file may grow while it is read: the buffer grows to one byte past the limit, which
    // is enough to refuse it.
    out->resize(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    for (;;) {
        // For a file of 100 bytes the buffer has 101, so the read that gives 0 comes before the
        // buffer is full. A full buffer means that the file has grown.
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

namespace {

// The parts of the item being read, with the files they came from.
struct page_group {
    // Parallel to `parts`: both are pushed together.
    std::vector<std::string> files;
    std::vector<std::unique_ptr<page_part>> parts;
};

// Does nothing for an empty group, as before the first item. The parts are freed before `on_item`
// runs, but only after the record is built from them.
void build_group(page_group* group, const std::function<void(const page_file_item&)>& on_item) {
    if (group->files.empty()) return;
    std::vector<const page_part*> parts;
    for (const auto& part : group->parts) parts.push_back(part.get());
    page_file_item item;
    item.files = std::move(group->files);
    item.result = build_page_record(parts, &item.record);
    *group = page_group();
    on_item(item);
}

}  // namespace

void read_page_files(
    const std::vector<std::string>& files,
    const std::function<void(const page_file_item&)>& on_item,
    const std::function<void(const std::string&, const std::string&)>& on_problem) {
    page_group group;
    for (const std::string& file : files) {
        std::string bytes, error;
        if (!read_page_file(file.c_str(), &bytes, &error)) {
            on_problem(file, error);
            continue;
        }
        auto part = std::make_unique<page_part>();
        if (!read_page_part(bytes, part.get())) {
            on_problem(file, part->refusal);
            continue;
        }
        if (page_part_has_item(*part)) {
            build_group(&group, on_item);
        } else if (group.files.empty()) {
            on_problem(file, "描述前面没有宝贝页面");
            continue;
        }
        group.files.push_back(file);
        group.parts.push_back(std::move(part));
    }
    // No later page closes the last group, so it is handed over here.
    build_group(&group, on_item);
}
