// Downloads one image address into a file for the package worker: HTTP/1.1 kept alive first,
// one HTTP/1.0 retry, one redirect, and only JPEG, PNG, GIF or BMP bodies are kept.
#pragma once

#include <cstddef>

// Size of the caller's error buffer.
inline constexpr size_t IMAGE_ERROR_SIZE = 1024;

// Longest a whole image fetch may take, retry and redirect included: the time-out of each read
// alone lets a server that trickles a byte at a time hold a fetch for ever.
inline constexpr int IMAGE_DEADLINE_MS = 300000;

// Results of fetch_image.
enum image_result {
    IMAGE_STORED = 1,            // the file holds the image
    IMAGE_REFUSED = 0,           // not an acceptable image (size, length mismatch, format)
    IMAGE_TRANSFER_FAILED = -1,  // address, connection, protocol or status
    IMAGE_WRITE_FAILED = -2,     // writing the file failed; the export stops
    IMAGE_CREATE_FAILED = -3,    // the file cannot be created; the export stops
};

// Fetches `address` (absolute or beginning with "//"; https is fetched over plain HTTP on port
// 80) into `file_path` (UTF-8; created or truncated). `useKeepAlive` 1 on a first call, 0 on
// the retry; `redirected` 1 on the call that follows a redirect. On any result but 1 there is
// no file at file_path and `error` (IMAGE_ERROR_SIZE bytes) holds one GBK message.
[[nodiscard]] int fetch_image(const char* address, const char* file_path, char* error,
                              int useKeepAlive, int redirected);

// Why a fetch did not store its file, beyond its result: the package worker tells a host that
// has gone away from pictures that are merely bad.
enum class image_failure {
    none,        // stored, or the host answered (a status, a body that is no image, ...)
    connection,  // the host could not be reached or the connection broke: refused,
                 // unreachable, reset, timed out (a read's time-out or the whole deadline)
};
// fetch_image, and *failure set for its last attempt (after the retry and the redirect).
[[nodiscard]] int fetch_image(const char* address, const char* file_path, char* error,
                              int useKeepAlive, int redirected, image_failure* failure);
// Replaces the whole-fetch deadline (tests); <= 0 restores IMAGE_DEADLINE_MS.
void image_set_deadline(int ms);
int image_deadline_ms();
