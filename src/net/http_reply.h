// Reading one reply of the fetch into memory: the head, then an identity or chunked body.
// Internal to http_get; kept apart so each step stays small.
#pragma once

#include <cstddef>

#include "net/http.h"
#include "net/http_link.h"

// Size of every message area of the fetch.
inline constexpr size_t HTTP_MESSAGE_SIZE = 1024;
// Body area for a reply of unknown length, allocated once at its largest so it never moves.
inline constexpr long UNKNOWN_LENGTH_AREA = HTTP_MAX_BODY + HTTP_BUFFER_SIZE + 1;

// Running values of one attempt, named as the messages name them.
struct reply_state {
    http_link* link;
    char buffer[HTTP_BUFFER_SIZE + 1];  // receive buffer, always zero-terminated
    int held;                           // bytes in buffer
    int body_start;                     // offset of the first body byte in buffer
    http_header header;
    long long fileSize;               // declared body size, -1 when unknown
    int readTotal;                    // bytes received (head, then body)
    int isChunkReceiveCompleted;      // last chunk and the trailer's final line break arrived
    long last_ret;                    // result of the last read
    int last_errno;                   // errno after the last read
    char* body;                       // heap body area, null until one is held
    int error_kind;                   // 0 until the attempt fails; the first failure wins
    char message[HTTP_MESSAGE_SIZE];  // GBK
};

void reply_init(reply_state* state, http_link* link);
// Releases what the state still holds (the body area).
void reply_release(reply_state* state);
// Records a failure (kind 1 or 2) with a printf-style message, unless one is recorded.
void reply_fail(reply_state* state, int kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reads until the head is complete. 1: head parsed into `header`, its text in *head_text
// (heap, caller frees); 0: failed (recorded); -1: the connection ended before the head.
[[nodiscard]] int reply_read_head(reply_state* state, char** head_text);
// Reads the body by Content-Length or to the end of the connection. 1 ended (complete or
// not: the caller decides by the running values), 0 failed (recorded).
[[nodiscard]] int reply_read_identity(reply_state* state);
// Decodes a chunked body into one joined area. Same results.
[[nodiscard]] int reply_read_chunked(reply_state* state);
