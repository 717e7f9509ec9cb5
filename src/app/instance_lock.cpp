/*
 * Holds an exclusive flock on a file in the data folder for as long as the object lives. The open
 * descriptor is the lock: take stores it in fd_ and the destructor closes it, while the file
 * itself stays on disk.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

instance_lock::~instance_lock() {
    if (fd_ >= 0) close(fd_);
}

int instance_lock::take(const std::string& data_dir, std::string* error) {
    // A repeated call reports success without looking at data_dir, so one object serves one
    // folder.
    if (fd_ >= 0) return 1;
    const std::string path = data_dir + "/" + INSTANCE_LOCK_FILE;
    // Never through a link, never a FIFO to block on: a regular file of ours or nothing.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a regular file";
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        const int why = errno;
        close(fd);
        if (why == EWOULDBLOCK) return 0;
        if (error) *error = path + ": " + strerror(why);
        return -1;
    }
    fd_ = fd;
    return 1;
}
