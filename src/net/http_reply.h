// The one reader of an HTTP reply, shared by the fetch into memory and the image fetcher: the
// head, the status, the checks of the head, an identity or chunked body into a body sink, and
// the completion check. The two clients differ only in their table of messages (each failure's
// text and result) and a few settings of their profile. Internal to the two fetchers, which
// set a reader up, call reply_receive and read the outcome from the record.
#pragma once

#include <chrono>
#include <cstddef>

#include "net/body_sink.h"
#include "net/http.h"
#include "net/http_chunks.h"
#include "net/http_link.h"
#include "net/reply_message.h"

// Texts both clients use alike.
inline constexpr char TEXT_HEAD_TOO_LONG[] =
    "读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head.";
inline constexpr char TEXT_NOT_FOUND[] = "404 Not Found - 文件不存在";
inline constexpr char TEXT_BAD_STATUS[] = "返回错误的http状态码:\n%s";
inline constexpr char TEXT_REDIRECT_TOO_LONG[] = "重定向地址 (Location) 超过 %d 字节, 不跟随";
inline constexpr char TEXT_LENGTH_INVALID[] =
    "header.contentLength 无效: 不是 0 到 2147483647 之间的十进制数";
inline constexpr char TEXT_BODY_TOO_LARGE[] = "header.contentLength: %d, readTotal:%d > 10M";
inline constexpr char TEXT_NEGATIVE_CHUNK[] = "不正常: 这里就有问题了, chunksize:%d";
inline constexpr char TEXT_BAD_CHUNK_LINE[] = "不正常: chunk 大小行不是十六进制数";
inline constexpr char TEXT_CHUNK_END_MISSING[] = "不正常: chunk 数据后面不是 CRLF, chunksize:%d";
inline constexpr char TEXT_CHUNKS_CUT[] =
    "下载图片失败3: 图片大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d";
inline constexpr char TEXT_TRAILER_CUT[] =
    "读取chunk最后的结束符时出错: syCount:%d, bufferSize:%d, ret:%d, errno:%d";
inline constexpr char TEXT_INCOMPLETE_KNOWN[] =
    "(fileSize:%u, readTotal:%d), (header.isChunked:%d, isChunkReceiveCompleted:%d)";
inline constexpr char TEXT_INCOMPLETE_UNKNOWN[] =
    "(fileSize:未定义, readTotal:%d), (header.isChunked:%d, isChunkReceiveCompleted:%d)";
inline constexpr char TEXT_DEADLINE[] = "下载超时: 超过 %g 秒还没有接收完, readTotal:%d";
inline constexpr char TEXT_NO_MEMORY[] = "内存不足";

// What sets one client's reading apart: its message for every failure the reader reports, each
// with the arguments the reader gives it (readTotal: see total_counts_framing), and a few
// settings. Each client defines one as a constant; leaving a failure out does not compile.
struct reply_profile {
    reply_message<> head_too_long;
    // readTotal, ret, errno: the peer closed before the head ended, without keep-alive (with
    // it, incomplete_unknown applies)
    reply_message<int, int, int> head_cut;
    reply_message<> not_found;
    reply_message<const char*> bad_status;        // the reply's first STATUS_QUOTE bytes
    reply_message<int> redirect_too_long;         // the longest location followed
    reply_message<const char*> content_encoding;  // its value
    reply_message<> length_invalid;
    reply_message<unsigned> length_too_large;  // Content-Length
    reply_message<> unframed_keep_alive;       // only with refuse_unframed_keep_alive
    // readTotal, Content-Length: the first read held more than declared
    reply_message<int, int> more_than_length;
    reply_message<int, int> body_too_large;  // Content-Length, readTotal
    reply_message<int> negative_chunk;       // chunk size
    reply_message<> bad_chunk_line;
    reply_message<int> chunk_end_missing;           // chunk size
    reply_message<int, long long> chunk_too_large;  // chunk size, the total with it
    reply_message<> trailer_too_long;
    // Content-Length, readTotal, ret, errno: the peer closed where a size line was awaited
    reply_message<unsigned, int, int, int> chunks_cut;
    reply_message<int, int, int, int> trailer_cut;  // bytes held, room left, ret, errno
    // Content-Length, readTotal, isChunked, completed: a kept-alive reply that did not end where
    // it should
    reply_message<unsigned, int, int, int> incomplete_known;
    reply_message<int, int, int> incomplete_unknown;  // the same without a length
    // As the two above: chunks cut off without keep-alive
    reply_message<unsigned, int, int, int> chunks_short_known;
    reply_message<int, int, int> chunks_short_unknown;
    // Content-Length, readTotal, ret, errno: shorter than declared without keep-alive
    reply_message<unsigned, int, int, int> body_short;
    reply_message<double, int> deadline;  // seconds allowed, readTotal
    reply_message<> no_memory;
    reply_message<int> chunk_no_memory;  // chunk size
    reply_message<> sink_failed;         // the body could not be stored

    int read_size;  // largest read of a body of unknown length or inside a chunk
    // What readTotal counts in messages: every byte received at the step in hand, head and
    // chunk framing included (1), or body bytes only (0).
    int total_counts_framing;
    // A kept-alive reply without length, chunks or "Connection: close" is refused at once
    // instead of being read to the end and found incomplete.
    int refuse_unframed_keep_alive;
};

enum class reply_stage { head, identity, chunked };

// One reply being read. Not copied; reply_init sets it up, reply_release frees what it holds.
struct reply_reader {
    const reply_profile* profile;
    http_link* link;
    body_sink* sink;
    int keep_alive;                                  // the request asked to keep the connection
    int follow_redirect;                             // a 301/302 with a location is to be followed
    std::chrono::steady_clock::time_point deadline;  // the whole fetch ends by then
    int deadline_ms;                                 // its length, for the message
    char buffer[HTTP_BUFFER_SIZE + 1];               // receive buffer, always zero-terminated
    int held;                                        // bytes in buffer
    int head_begin;      // offset of the final head in buffer, after any interim (1xx) heads
    int body_start;      // offset of the first body byte in buffer
    char* head_text;     // heap copy of the head without its blank line, once it arrived
    http_header header;  // header.contentLength: the declared body size, -1 when unknown
    reply_stage stage;
    int isChunkReceiveCompleted;  // last chunk and the trailer's final line break arrived
    long last_ret;                // result of the last read
    int last_errno;               // errno after the last read
    int failed;                   // 1 once a failure is recorded; the first one wins
    int expired;                  // the failure was the deadline: not worth a retry
    int result;                   // the failure's result from the profile
    char* message;                // the client's message area
    size_t message_size;
    chunk_decoder chunks;  // a chunked body's framing
};

// Sets up a reader; `message` (message_size bytes) receives the failure's text. The caller then
// sets keep_alive, follow_redirect and the deadline; `sink` may be given later, before
// reply_receive.
void reply_init(reply_reader* r, const reply_profile* profile, http_link* link, body_sink* sink,
                char* message, size_t message_size);
// Frees the head text unless taken.
void reply_release(reply_reader* r);
// Records a failure of the client's own (address, connection, file), unless one is recorded.
void reply_fail_text(reply_reader* r, int result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

enum class reply_outcome { complete, failed, redirect };

// Reads one reply on the link after the request went out: the head, its status (a redirect
// to follow ends here, its location in header.location), its checks, the body into the sink,
// then whether the body is whole. complete: the sink holds the whole body (finished).
[[nodiscard]] reply_outcome reply_receive(reply_reader* r);

// After a complete reply: puts the link back in its pool (host:port) when it was kept alive
// and the reply did not ask to close, else closes it. The link is empty afterwards.
void reply_release_link(reply_reader* r, const char* host, int port);
