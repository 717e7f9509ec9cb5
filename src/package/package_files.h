// The files of a package and of its folder are outside input like any server's answer: read only
// when they are regular files (a FIFO would block the reading, a device never end it), opened
// without waiting on them, and never beyond a limit.
#pragma once

#include <cstddef>
#include <string>

#include "net/http.h"

// A picture of a package's folder is taken up to the size of a downloaded one.
inline constexpr long long PACKAGE_PICTURE_MAX_BYTES = HTTP_MAX_BODY;
// Bytes at the start of a file that tell a picture's format.
inline constexpr size_t PACKAGE_FILE_HEAD_BYTES = 8;

// What opening a file found out about it.
struct package_file {
    int fd = -1;         // open for reading at offset 0; the caller closes it
    long long size = 0;  // bytes, by fstat
    unsigned char head[PACKAGE_FILE_HEAD_BYTES] = {};  // its first bytes (fewer in a small file)
    size_t head_length = 0;
};

// Opens `path` (UTF-8) for reading with O_NONBLOCK, and checks with fstat that it is a regular
// file of at most `max_bytes` (-1: any size); reads its first bytes when `head` is set. 1 open in
// *file; 0 refused (not a regular file, too large) and -1 failed (the system's reason), both with
// the reason (UTF-8) in *why and nothing left open.
[[nodiscard]] int open_package_file(const std::string& path, long long max_bytes, bool head,
                                    package_file* file, std::string* why);

// Opens a picture of a package's folder to be copied as a download is kept: a regular file of at
// most PACKAGE_PICTURE_MAX_BYTES whose first bytes are an image's (image_signature_known,
// net/image_signature.h). The descriptor (the caller closes it); -1 with the reason (UTF-8) in
// *why, *refused set when the file is refused rather than unreadable.
[[nodiscard]] int open_package_picture(const std::string& path, bool* refused, std::string* why);
