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

// The failures the reader reports. Each client's table gives every one a result and a printf
// format; the arguments the reader passes are listed here (readTotal: see reply_profile).
enum class reply_failure {
    head_too_long,         // none
    head_cut,              // int readTotal, int ret, int errno: the peer closed before the head
                           // ended, without keep-alive (with it, incomplete_unknown applies)
    not_found,             // none
    bad_status,            // const char* the reply's first STATUS_QUOTE bytes
    redirect_too_long,     // int the longest location followed
    content_encoding,      // const char* the value
    length_invalid,        // none
    length_too_large,      // unsigned contentLength
    unframed_keep_alive,   // none; only with refuse_unframed_keep_alive
    more_than_length,      // int readTotal, int fileSize: the first read held more than declared
    body_too_large,        // int contentLength, int readTotal
    negative_chunk,        // int chunk size
    bad_chunk_line,        // none
    chunk_end_missing,     // int chunk size
    chunk_too_large,       // int chunk size, long long total with it
    trailer_too_long,      // none
    chunks_cut,            // unsigned fileSize, int readTotal, int ret, int errno: the peer
                           // closed where a size line was awaited
    trailer_cut,           // int bytes held, int room left, int ret, int errno
    incomplete_known,      // unsigned fileSize, int readTotal, int isChunked, int completed:
                           // a kept-alive reply that did not end where it should
    incomplete_unknown,    // int readTotal, int isChunked, int completed: the same, no length
    chunks_short_known,    // as incomplete_known: chunks cut off without keep-alive
    chunks_short_unknown,  // as incomplete_unknown: the same
    body_short,            // unsigned fileSize, int readTotal, int ret, int errno: shorter than
                           // Content-Length without keep-alive
    deadline,              // double seconds allowed, int readTotal
    no_memory,             // none
    chunk_no_memory,       // int chunk size
    sink_failed,           // none: the body could not be stored
    count
};

// Texts both clients use alike (UTF-8; the tables convert them).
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

// One failure's result for the client (a kind of http_get, a result of fetch_image) and text.
struct reply_text {
    int result;
    const char* format;  // GBK
};

// What sets one client's reading apart. Built once per client; reply_profile_check stops the
// program when an entry of the table was left out.
struct reply_profile {
    reply_text texts[int(reply_failure::count)];
    int read_size;  // largest read of a body of unknown length or inside a chunk
    // What readTotal counts in messages: every byte received at the step in hand, head and
    // chunk framing included (1), or body bytes only (0).
    int total_counts_framing;
    // A kept-alive reply without length, chunks or "Connection: close" is refused at once
    // instead of being read to the end and found incomplete.
    int refuse_unframed_keep_alive;
};

void reply_profile_check(const reply_profile& profile, const char* client);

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
    int body_start;                                  // offset of the first body byte in buffer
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
