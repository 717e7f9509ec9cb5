/*
 * Opens package files and hands back a descriptor only once its checks pass. They run on the
 * descriptor, not the path, so the file judged is the one later read even if the path is replaced
 * meanwhile. The picture opener builds on the general one, adding a signature test on the head
 * bytes.
 */
#include "package/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/image_signature.h"

int open_package_file(const std::string& path, long long max_bytes, bool head, package_file* file,
                      std::string* why) {
    *file = package_file();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("无法打开: ") + strerror(errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *why = std::string("无法读取: ") + strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = S_ISDIR(info.st_mode) ? "是文件夹，不是普通文件" : "不是普通文件（设备或管道）";
        close(fd);
        return 0;
    }
    // A file of exactly max_bytes passes; a negative limit skips the test.
    if (max_bytes >= 0 && info.st_size > max_bytes) {
        *why = "有 " + std::to_string(info.st_size) + " 字节，超过 " + std::to_string(max_bytes) +
               " 字节";
        close(fd);
        return 0;
    }
    // A regular file is read as any: without O_NONBLOCK, which a read of a page not yet cached
    // may answer with EAGAIN.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *why = std::string("无法读取: ") + strerror(errno);
        close(fd);
        return -1;
    }
    file->fd = fd;
    file->size = info.st_size;
    if (!head) return 1;
    // pread leaves the offset at 0, so the caller still reads from the first byte; an empty file
    // gives head_length 0.
    const ssize_t got = pread(fd, file->head, sizeof file->head, 0);
    if (got < 0) {
        *why = std::string("无法读取: ") + strerror(errno);
        close(fd);
        // Already set above, so it is reset lest the caller use a closed descriptor.
        file->fd = -1;
        return -1;
    }
    file->head_length = static_cast<size_t>(got);
    return 1;
}

int open_package_picture(const std::string& path, bool* refused, std::string* why) {
    package_file file;
    const int got = open_package_file(path, PACKAGE_PICTURE_MAX_BYTES, true, &file, why);
    *refused = got == 0;
    // With got <= 0 neither branch runs, and the reason already in *why gets its prefix below.
    if (got > 0 && !image_signature_known(file.head, file.head_length)) {
        close(file.fd);
        *refused = true;
        *why = "格式不受支持";
    } else if (got > 0) {
        return file.fd;
    }
    *why = "数据包中的图片文件" + *why;
    return -1;
}
