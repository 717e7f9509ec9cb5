// The fetch into memory: one GET per connection use, a fixed request head, status 200 (or one
// followed redirect), identity or chunked bodies up to 10 MiB, keep-alive through the pools
// with one HTTP/1.0 retry on a fresh connection.
#include <strings.h>

#include <atomic>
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
#include "util/text.h"

namespace {

// Request text area: the whole head must fit, terminator included.
constexpr size_t REQUEST_SIZE = 4096;

std::atomic<int> tls_port{HTTPS_PORT};

enum class outcome { done, failed, redirect };

// One attempt: the address, the connection in hand and the reply read so far.
struct attempt {
    const char* cookie;
    int keep_alive;
    int no_redirect;
    url_parts url{};
    http_link link{};
    char* head_text = nullptr;
    reply_state reply;

    // A connection still held here failed or was redirected: it never goes back to a pool.
    ~attempt() {
        link_close(&link);
        free(head_text);
        reply_release(&reply);
        free_url_parts(&url);
    }
};

bool open_link(attempt* a) {
    char error[CONNECT_ERROR_SIZE] = {0};
    const char* host = a->url.host;
    int port = a->url.port;
    if (port == tls_port.load()) {
        a->link.tls =
            a->keep_alive ? ssl_socket_pool_get(host, port, error) : ssl_connect(host, port, error);
        if (a->link.tls) return true;
    } else {
        a->link.sock =
            a->keep_alive ? socket_pool_get(host, port, error) : tcp_connect(host, port, error);
        if (a->link.sock) return true;
    }
    reply_fail(&a->reply, 1, "%s", error);
    return false;
}

bool send_request(attempt* a) {
    char request[REQUEST_SIZE];
    int port = a->url.port;
    int shown_port = port == 80 || port == tls_port.load() ? 0 : port;
    if (!build_request_head(a->url.path, a->url.host, shown_port, a->keep_alive, a->cookie, request,
                            sizeof request)) {
        reply_fail(&a->reply, 1, GBK_TEXT("请求头超出 %d 字节或 Host 行超出 %d 字节, 未发送"),
                   int(REQUEST_SIZE - 1), int(HOST_LINE_SIZE - 1));
        return false;
    }
    if (!open_link(a)) return false;
    if (link_send(&a->link, request, strlen(request)) == -1) {
        reply_fail(&a->reply, 1, "socket send() failed");
        return false;
    }
    return true;
}

// The reply's status decides: 1 go on to the body, 0 failed, -1 a redirect to follow.
int check_status(attempt* a) {
    const char* reply = a->reply.buffer;
    http_status status = classify_status(reply, a->reply.header, !a->no_redirect);
    if (status == http_status::ok) return 1;
    if (status == http_status::redirect) return -1;
    reply_fail(&a->reply, 2, "%s", status_failure_message(reply, status).c_str());
    return 0;
}

// Refuses what the fetch cannot take, then reads the body. 1 read (maybe incomplete), 0 failed.
int read_body(attempt* a) {
    reply_state* s = &a->reply;
    const http_header& h = s->header;
    if (h.contentEncoding[0] != '\0') {
        reply_fail(s, 2, GBK_TEXT("暂不支持处理 header.contentEncoding:%s"), h.contentEncoding);
        return 0;
    }
    if (h.contentLength != -1) {
        s->fileSize = h.contentLength;
        if (unsigned(h.contentLength) > unsigned(HTTP_MAX_BODY)) {
            reply_fail(s, 2, GBK_TEXT("header.contentLength: %u, 大于10M"),
                       unsigned(h.contentLength));
            return 0;
        }
    }
    return h.isChunked ? reply_read_chunked(s) : reply_read_identity(s);
}

// Whether the body that was read is whole; records the failure when it is not.
bool check_complete(attempt* a) {
    reply_state* s = &a->reply;
    bool chunked = s->header.isChunked;
    bool complete;
    if (chunked) {
        complete = s->isChunkReceiveCompleted;
    } else if (s->fileSize >= 0) {
        complete = s->readTotal == s->fileSize;
    } else {
        // Without a length only the end of a non-kept connection ends the body.
        complete = !a->keep_alive && s->body;
    }
    if (complete) return true;
    if (!a->keep_alive && !chunked && s->fileSize >= 0) {
        reply_fail(s, 2, GBK_TEXT("文件大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"),
                   unsigned(s->fileSize), s->readTotal, int(s->last_ret), s->last_errno);
    } else if (s->fileSize >= 0) {
        reply_fail(s, 2,
                   "(fileSize:%u, readTotal:%d), (header.isChunked:%d, "
                   "isChunkReceiveCompleted:%d)",
                   unsigned(s->fileSize), s->readTotal, s->header.isChunked,
                   s->isChunkReceiveCompleted);
    } else {
        reply_fail(s, 2,
                   GBK_TEXT("(fileSize:未定义, readTotal:%d), (header.isChunked:%d, "
                            "isChunkReceiveCompleted:%d)"),
                   s->readTotal, s->header.isChunked, s->isChunkReceiveCompleted);
    }
    return false;
}

// Puts a complete reply's connection back in its pool, or closes it.
void release_link(attempt* a) {
    bool close_asked = strcasecmp(a->reply.header.connection, "close") == 0;
    if (!a->keep_alive || close_asked) {
        link_close(&a->link);
    } else if (a->link.tls) {
        ssl_socket_pool_put(a->url.host, a->url.port, a->link.tls);
    } else {
        socket_pool_put(a->url.host, a->url.port, a->link.sock);
    }
    a->link = http_link{};
}

outcome exchange(attempt* a) {
    if (!send_request(a)) return outcome::failed;
    int head = reply_read_head(&a->reply, &a->head_text);
    if (head == -1) {
        if (a->keep_alive) {
            reply_fail(&a->reply, 2,
                       GBK_TEXT("(fileSize:未定义, readTotal:%d), "
                                "(header.isChunked:0, isChunkReceiveCompleted:0)"),
                       a->reply.readTotal);
        } else {
            reply_fail(&a->reply, 2,
                       GBK_TEXT("连接已断开, 还没有读取完整个 HTTP Head: readTotal:%d, ret:%d, "
                                "errno:%d"),
                       a->reply.readTotal, int(a->reply.last_ret), a->reply.last_errno);
        }
        return outcome::failed;
    }
    if (head == 0) return outcome::failed;
    int status = check_status(a);
    if (status == -1) return outcome::redirect;
    if (status == 0 || !read_body(a) || !check_complete(a)) return outcome::failed;
    release_link(a);
    return outcome::done;
}

// Moves the attempt's findings into its result.
void fill_result(attempt* a, http_result* result, bool success) {
    result->head_text = a->head_text;
    a->head_text = nullptr;
    if (success) {
        result->success = 1;
        result->body = a->reply.body;
        result->body_length = a->reply.readTotal;
        result->body[result->body_length] = '\0';
        a->reply.body = nullptr;
    } else {
        result->error_kind = a->reply.error_kind;
        result->error_message = strdup(a->reply.message);
        if (!result->error_message) fatal_out_of_memory("http_get");
    }
}

}  // namespace

void http_set_tls_port(int port) {
    tls_port = port > 0 ? port : HTTPS_PORT;
}

http_result* http_get(const char* url, const char* cookie, int useKeepAlive, int noRedirect) {
    auto* result = static_cast<http_result*>(calloc(1, sizeof(http_result)));
    if (!result) fatal_out_of_memory("http_get");
    auto a = std::make_unique<attempt>();
    a->cookie = cookie;
    a->keep_alive = useKeepAlive;
    a->no_redirect = noRedirect;
    reply_init(&a->reply, &a->link);
    if (!url || !parse_url(url, &a->url)) {
        result->error_kind = 1;
        result->error_message = strdup(GBK_TEXT("网址不符合规范"));
        if (!result->error_message) fatal_out_of_memory("http_get");
        return result;
    }
    outcome done = exchange(a.get());
    if (done == outcome::redirect) {
        std::string location = a->reply.header.location;
        a.reset();
        free(result);
        return http_get(location.c_str(), cookie, 1, 1);
    }
    fill_result(a.get(), result, done == outcome::done);
    a.reset();
    if (done == outcome::failed && useKeepAlive) {
        http_result_free(result);
        return http_get(url, cookie, 0, noRedirect);
    }
    return result;
}

void http_result_free(http_result* result) {
    if (!result) return;
    free(result->head_text);
    free(result->body);
    free(result->error_message);
    free(result);
}
