// Downloads one image address into a file for the package worker: HTTP/1.1 kept alive first,
// one HTTP/1.0 retry, one redirect, and only JPEG, PNG, GIF or BMP bodies are kept.
#pragma once

#include <cstddef>
#include <string>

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

// Why a fetch did not store its file, beyond its result: the package worker tells a host that
// has gone away from pictures that are merely bad.
enum class image_failure {
    none,        // stored, or the host answered (a status, a body that is no image, ...)
    connection,  // the host could not be reached or the connection broke: refused,
                 // unreachable, reset, timed out (a read's time-out or the whole deadline)
};

// Fetches `address` (absolute or beginning with "//"; https is fetched over plain HTTP on port
// 80) into a file of its own beside `file_path` (UTF-8), "<file_path>.part-PID-N", and leaves it
// there for the caller to put in place: its name in *part on result 1. `useKeepAlive` 1 on a
// first call, 0 on the retry; `redirected` 1 on the call that follows a redirect. On any result
// but 1 *part is empty, no file of the fetch is left and `error` (IMAGE_ERROR_SIZE bytes) holds one
// GBK message; *failure (may be null) says why for its last attempt (after the retry and the
// redirect). A file at `file_path` is never touched.
[[nodiscard]] int fetch_image_part(const char* address, const char* file_path, std::string* part,
                                   char* error, int useKeepAlive, int redirected,
                                   image_failure* failure = nullptr);
// fetch_image_part, then the whole image renamed over `file_path`; on any result but 1 a file that
// was at `file_path` stays as it was.
[[nodiscard]] int fetch_image(const char* address, const char* file_path, char* error,
                              int useKeepAlive, int redirected, image_failure* failure = nullptr);
// Replaces the whole-fetch deadline (tests); <= 0 restores IMAGE_DEADLINE_MS.
void image_set_deadline(int ms);
int image_deadline_ms();
