// One attempt of the image fetcher: the reply head and the body streamed into the file.
// Internal to fetch_image.
#pragma once

#include "net/http.h"
#include "net/http_link.h"
#include "net/image_fetcher.h"

// Largest read of body bytes. The head must still arrive within HTTP_BUFFER_SIZE; the body is
// read in bigger pieces, since a read per 8 KiB doubled the time of a 300 KiB image.
inline constexpr int IMAGE_READ_SIZE = 65536;

struct image_transfer {
    http_link link;
    int file;                          // descriptor of the file being written, -1 when none
    char* error;                       // the caller's buffer, IMAGE_ERROR_SIZE bytes
    int result;                        // 1 until a failure sets its result; the first wins
    char buffer[IMAGE_READ_SIZE + 1];  // receive buffer, always zero-terminated
    int held;                          // bytes in buffer
    int body_start;                    // offset of the first body byte in buffer
    http_header header;
    long long fileSize;           // declared length, -1 when unknown
    long long readTotal;          // body bytes received
    int isChunkReceiveCompleted;  // terminating chunk and its final CR LF were read
    unsigned char first[2];       // the first two body bytes
    int first_count;
    long last_ret;  // result of the last read
    int last_errno;
};

// Sets every field but the receive buffer: no connection, no file, nothing received.
void transfer_init(image_transfer* t, char* error);
// Records a failure with its result and a printf-style GBK message, unless one is recorded.
void transfer_fail(image_transfer* t, int result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// One read into `area`, remembering its result and errno.
long transfer_read(image_transfer* t, char* area, size_t size);
// Reads until the head is complete: 1 parsed, 0 failed, -1 the peer closed first.
[[nodiscard]] int transfer_read_head(image_transfer* t);
// Streams a body without chunking into the file. 1 ended (the completion check decides), 0
// failed.
[[nodiscard]] int transfer_plain_body(image_transfer* t);
// Decodes a chunked body into the file. Same results.
[[nodiscard]] int transfer_chunked_body(image_transfer* t);
