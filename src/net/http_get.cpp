// The fetch into memory: one GET per connection use, a fixed request head, status 200 (or one
// followed redirect), identity or chunked bodies up to 10 MiB, keep-alive through the pools
// with one HTTP/1.0 retry on a fresh connection.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "net/http.h"
#include "net/http_link.h"
#include "net/http_reply.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "util/gbk_text.h"
#include "util/out_of_memory.h"

namespace {

// Request text area: the whole head must fit, terminator included.
constexpr size_t REQUEST_SIZE = 4096;
// Size of the message area of an attempt.
constexpr size_t HTTP_MESSAGE_SIZE = 1024;
// The reply reader's results of a page fetch are its error kinds.
constexpr int KIND_REQUEST = HTTP_REQUEST_ERROR;
constexpr int KIND_REPLY = HTTP_REPLY_ERROR;

// open_link chooses TLS by comparing the address's port with this value. Atomic, so the setter can
// run while other threads fetch.
std::atomic<int> tls_port{HTTPS_PORT};
std::atomic<int> deadline_ms{HTTP_PAGE_DEADLINE_MS};

using steady = std::chrono::steady_clock;

// The reply reader's messages for a fetch into memory: every one of kind 2.
constexpr reply_profile page_profile{
    .head_too_long = {KIND_REPLY, TEXT_HEAD_TOO_LONG},
    .head_cut = {KIND_REPLY,
                 "连接已断开, 还没有读取完整个 HTTP Head: readTotal:%d, ret:%d, errno:%d"},
    .not_found = {KIND_REPLY, TEXT_NOT_FOUND},
    .bad_status = {KIND_REPLY, TEXT_BAD_STATUS},
    .redirect_too_long = {KIND_REPLY, TEXT_REDIRECT_TOO_LONG},
    .content_encoding = {KIND_REPLY, "暂不支持处理 header.contentEncoding:%s"},
    .length_invalid = {KIND_REPLY, TEXT_LENGTH_INVALID},
    .length_too_large = {KIND_REPLY, "header.contentLength: %u, 大于10M"},
    .unframed_keep_alive = {KIND_REPLY, "Connection: keep-alive, Content-Length = -1"},
    .more_than_length = {KIND_REPLY, "读取的数据大小:%d, http header 返回的 Content-Length:%d"},
    .body_too_large = {KIND_REPLY, TEXT_BODY_TOO_LARGE},
    .negative_chunk = {KIND_REPLY, TEXT_NEGATIVE_CHUNK},
    .bad_chunk_line = {KIND_REPLY, TEXT_BAD_CHUNK_LINE},
    .chunk_end_missing = {KIND_REPLY, TEXT_CHUNK_END_MISSING},
    .chunk_too_large = {KIND_REPLY, "header.isChunked:1, chunksize:%d, readTotal:%lld > 10M"},
    .trailer_too_long = {KIND_REPLY,
                         "读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chunk 最后一个结束符"},
    .chunks_cut = {KIND_REPLY, TEXT_CHUNKS_CUT},
    .trailer_cut = {KIND_REPLY, TEXT_TRAILER_CUT},
    .incomplete_known = {KIND_REPLY, TEXT_INCOMPLETE_KNOWN},
    .incomplete_unknown = {KIND_REPLY, TEXT_INCOMPLETE_UNKNOWN},
    .chunks_short_known = {KIND_REPLY, TEXT_INCOMPLETE_KNOWN},
    .chunks_short_unknown = {KIND_REPLY, TEXT_INCOMPLETE_UNKNOWN},
    .body_short = {KIND_REPLY, "文件大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"},
    .deadline = {KIND_REPLY, TEXT_DEADLINE},
    .no_memory = {KIND_REPLY, TEXT_NO_MEMORY},
    .chunk_no_memory = {KIND_REPLY, "内存不足: chunksize:%d"},
    .sink_failed = {KIND_REPLY, TEXT_NO_MEMORY},
    .read_size = HTTP_BUFFER_SIZE,
    .total_counts_framing = 1,
    .refuse_unframed_keep_alive = 0,
};

enum class outcome { done, failed, redirect };

// One attempt: the address, the connection in hand and the reply read so far.
struct attempt {
    // Borrowed from the caller and not freed here; null sends no Cookie line.
    const char* cookie;
    url_parts url{};
    http_link link{};
    memory_sink body;
    // Holds pointers to link, body and message of this same object, so an attempt must stay where
    // it was built; fetch keeps it on the heap.
    reply_reader reply;
    char message[HTTP_MESSAGE_SIZE];

    // A connection still held here failed or was redirected: it never goes back to a pool.
    ~attempt() {
        // Does nothing after a complete reply, because reply_release_link has emptied the link by
        // then.
        link_close(&link);
        reply_release(&reply);
        free_url_parts(&url);
    }
};

bool open_link(attempt* a) {
    char error[CONNECT_ERROR_SIZE] = {0};
    const char* host = a->url.host;
    int port = a->url.port;
    if (a->url.tls || port == tls_port.load()) {
        a->link.tls = a->reply.keep_alive ? ssl_socket_pool_get(host, port, error)
                                          : ssl_connect(host, port, error);
        if (a->link.tls) return true;
    } else {
        a->link.sock = a->reply.keep_alive ? socket_pool_get(host, port, error)
                                           : tcp_connect(host, port, error);
        if (a->link.sock) return true;
    }
    reply_fail_text(&a->reply, KIND_REQUEST, "%s", error);
    return false;
}

bool send_request(attempt* a) {
    char request[REQUEST_SIZE];
    int port = a->url.port;
    // 0 leaves the port out of the Host line. Port 8080 gives "Host: name:8080", while port 80 and
    // the current TLS port give just "Host: name".
    int shown_port = port == 80 || port == tls_port.load() ? 0 : port;
    unsigned char refused = 0;
    // Composed before open_link, so a refused address or cookie costs no connection.
    request_head head =
        build_request_head(a->url.path, a->url.host, shown_port, a->reply.keep_alive, a->cookie,
                           request, sizeof request, &refused);
    if (head == request_head::control_byte) {
        reply_fail_text(&a->reply, KIND_REQUEST,
                        GBK_TEXT("网址或 Cookie 含有控制字符或空格 (0x%02X), 未发送"),
                        unsigned(refused));
        return false;
    }
    if (head == request_head::too_long) {
        reply_fail_text(&a->reply, KIND_REQUEST,
                        GBK_TEXT("请求头超出 %d 字节或 Host 行超出 %d 字节, 未发送"),
                        int(REQUEST_SIZE - 1), int(HOST_LINE_SIZE - 1));
        return false;
    }
    if (!open_link(a)) return false;
    if (link_send(&a->link, request, strlen(request)) == -1) {
        reply_fail_text(&a->reply, KIND_REQUEST, "socket send() failed");
        return false;
    }
    return true;
}

outcome exchange(attempt* a) {
    if (!send_request(a)) return outcome::failed;
    switch (reply_receive(&a->reply)) {
        case reply_outcome::redirect:
            return outcome::redirect;
        case reply_outcome::failed:
            return outcome::failed;
        case reply_outcome::complete:
            break;
    }
    // Reached only for a complete reply. After a failure unread bytes may remain on the
    // connection, and the next user of a pooled one would take them for its own reply.
    reply_release_link(&a->reply, a->url.host, a->url.port);
    return outcome::done;
}

// Moves the attempt's findings into its result.
void fill_result(attempt* a, http_result* result, bool success) {
    result->head_text = a->reply.head_text;
    a->reply.head_text = nullptr;
    if (success) {
        result->success = 1;
        result->body_length = int(a->body.length);
        result->body = a->body.take();
    } else {
        result->error_kind = static_cast<http_error_kind>(a->reply.result);
        result->error_message = strdup(a->message);
        if (!result->error_message) fatal_out_of_memory("http_get");
    }
}

// http_get with the moment by which the whole fetch, its retry and redirect included, ends.
http_result* fetch(const char* url, const char* cookie, int useKeepAlive, int noRedirect,
                   steady::time_point deadline) {
    auto* result = static_cast<http_result*>(calloc(1, sizeof(http_result)));
    if (!result) fatal_out_of_memory("http_get");
    auto a = std::make_unique<attempt>();
    a->cookie = cookie;
    a->message[0] = '\0';
    reply_init(&a->reply, &page_profile, &a->link, &a->body, a->message, sizeof a->message);
    a->reply.keep_alive = useKeepAlive;
    a->reply.follow_redirect = !noRedirect;
    a->reply.deadline = deadline;
    a->reply.deadline_ms = deadline_ms.load();
    if (!url || !parse_url(url, &a->url)) {
        result->error_kind = HTTP_REQUEST_ERROR;
        result->error_message = strdup(GBK_TEXT("网址不符合规范"));
        if (!result->error_message) fatal_out_of_memory("http_get");
        return result;
    }
    outcome done = exchange(a.get());
    if (done == outcome::redirect) {
        std::string location = a->reply.header.location;
        a.reset();
        free(result);
        return fetch(location.c_str(), cookie, 1, 1, deadline);
    }
    fill_result(a.get(), result, done == outcome::done);
    // Past the deadline a retry could only fail the same way.
    bool retry = done == outcome::failed && useKeepAlive && !a->reply.expired;
    a.reset();
    if (retry) {
        http_result_free(result);
        return fetch(url, cookie, 0, noRedirect, deadline);
    }
    return result;
}

}  // namespace

// Zero or a negative port restores the default. A fetch under way reads the new value at its next
// connection.
void http_set_tls_port(int port) {
    tls_port = port > 0 ? port : HTTPS_PORT;
}

// Zero or less restores the default. A running fetch keeps the time point it started with.
void http_set_deadline(int ms) {
    deadline_ms = ms > 0 ? ms : HTTP_PAGE_DEADLINE_MS;
}

int http_deadline_ms() {
    return deadline_ms.load();
}

http_result* http_get(const char* url, const char* cookie, int useKeepAlive, int noRedirect) {
    // Taken once and handed through every nested fetch, so a retry or redirect gets only the time
    // that is left.
    steady::time_point deadline = steady::now() + std::chrono::milliseconds(deadline_ms.load());
    return fetch(url, cookie, useKeepAlive, noRedirect, deadline);
}

// Accepts null. Each buffer goes to free, so whatever is stored in a result must come from malloc
// or its relatives.
void http_result_free(http_result* result) {
    if (!result) return;
    free(result->head_text);
    free(result->body);
    free(result->error_message);
    free(result);
}
