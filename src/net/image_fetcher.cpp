// The image fetcher: one attempt per call, with its retry and its one redirect.
#include "net/image_fetcher.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "net/image_transfer.h"
#include "net/socket_pool.h"
#include "net/tcp_connect.h"
#include "util/gbk_text.h"
#include "util/log_sink.h"
#include "util/text.h"

namespace {

// Request buffer of one attempt; the whole head must fit, terminator included.
constexpr size_t IMAGE_REQUEST_SIZE = 1024;

// How an attempt ended, beyond its result.
enum class ending { finished, no_retry, redirect };

struct url_holder {
    url_parts parts{};
    ~url_holder() { free_url_parts(&parts); }
};

// 1 sent; 0 failed; -1 refused before connecting (an address too long to request).
int connect_and_send(image_transfer* t, const url_parts& url, int keep_alive) {
    char request[IMAGE_REQUEST_SIZE];
    int shown_port = url.port == 80 ? 0 : url.port;
    if (!build_request_head(url.path, url.host, shown_port, keep_alive, nullptr, request,
                            sizeof request)) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED,
                      GBK_TEXT("图片地址太长: 请求头超出 %d 字节或 Host 行超出 %d 字节"),
                      int(IMAGE_REQUEST_SIZE - 1), int(HOST_LINE_SIZE - 1));
        return -1;
    }
    char error[CONNECT_ERROR_SIZE] = {0};
    t->link.sock = keep_alive ? socket_pool_get(url.host, url.port, error)
                              : tcp_connect(url.host, url.port, error);
    if (!t->link.sock) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED, "%s", error);
        return 0;
    }
    if (link_send(&t->link, request, strlen(request)) == -1) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED, "%s", GBK_TEXT("下载图片失败: send() failed"));
        return 0;
    }
    return 1;
}

// The status line decides: 1 go on, 0 failed, -1 a redirect to follow.
int check_status(image_transfer* t, int redirected) {
    const char* reply = t->buffer;
    http_status status = classify_status(reply, t->header, !redirected);
    if (status == http_status::ok) return 1;
    if (status == http_status::redirect) return -1;
    transfer_fail(t, IMAGE_TRANSFER_FAILED, "%s", status_failure_message(reply, status).c_str());
    return 0;
}

// Refuses what the fetcher cannot take, then streams the body. 1 read, 0 failed.
int read_body(image_transfer* t, int keep_alive) {
    const http_header& h = t->header;
    if (h.contentEncoding[0] != '\0') {
        transfer_fail(t, IMAGE_TRANSFER_FAILED, "header.contentEncoding:%s", h.contentEncoding);
        return 0;
    }
    t->fileSize = h.contentLength;
    if (h.contentLength != -1 && unsigned(h.contentLength) > unsigned(HTTP_MAX_BODY)) {
        transfer_fail(t, IMAGE_REFUSED, GBK_TEXT("fileSize=0, header.contentLength: %u, 大于10M"),
                      unsigned(h.contentLength));
        return 0;
    }
    if (h.isChunked) return transfer_chunked_body(t);
    if (h.contentLength == -1 && keep_alive && strcasecmp(h.connection, "close") != 0) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED, "Connection: keep-alive, Content-Length = -1");
        return 0;
    }
    return transfer_plain_body(t);
}

// Whether the body is whole and an image; records the failure when not.
bool check_complete(image_transfer* t, int keep_alive) {
    bool chunked = t->header.isChunked;
    bool whole = chunked             ? t->isChunkReceiveCompleted
                 : t->fileSize == -1 ? !keep_alive
                                     : t->readTotal == t->fileSize;
    if (!whole && (keep_alive || chunked)) {
        // Without keep-alive a chunked body cut inside a chunk is short too, never an image.
        int result = keep_alive ? IMAGE_TRANSFER_FAILED : IMAGE_REFUSED;
        if (t->fileSize == -1) {
            transfer_fail(t, result,
                          GBK_TEXT("(fileSize:未定义, readTotal:%d), (header.isChunked:%d, "
                                   "isChunkReceiveCompleted:%d)"),
                          int(t->readTotal), t->header.isChunked, t->isChunkReceiveCompleted);
        } else {
            transfer_fail(t, result,
                          "(fileSize:%u, readTotal:%d), (header.isChunked:%d, "
                          "isChunkReceiveCompleted:%d)",
                          unsigned(t->fileSize), int(t->readTotal), t->header.isChunked,
                          t->isChunkReceiveCompleted);
        }
        return false;
    }
    if (!whole) {
        transfer_fail(t, IMAGE_REFUSED,
                      GBK_TEXT("图片大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"),
                      unsigned(t->fileSize), int(t->readTotal), int(t->last_ret), t->last_errno);
        return false;
    }
    static const unsigned char signatures[][2] = {
        {0xFF, 0xD8}, {0x89, 0x50}, {'G', 'I'}, {'B', 'M'}};
    for (const auto& s : signatures) {
        if (t->first_count == 2 && t->first[0] == s[0] && t->first[1] == s[1]) return true;
    }
    transfer_fail(t, IMAGE_REFUSED, "%s", GBK_TEXT("下载的图片格式不受支持"));
    return false;
}

// After the file is created: head, status, body, checks. Sets *location for a redirect.
ending receive(image_transfer* t, int keep_alive, int redirected, std::string* location) {
    int head = transfer_read_head(t);
    if (head == 0) return ending::finished;
    if (head == 1) {
        int status = check_status(t, redirected);
        if (status == 0) return ending::finished;
        if (status == -1) {
            *location = t->header.location;
            return ending::redirect;
        }
        if (!read_body(t, keep_alive)) return ending::finished;
    }
    if (!check_complete(t, keep_alive)) return ending::finished;
    if (close(t->file) != 0) {
        transfer_fail(t, IMAGE_WRITE_FAILED, "%s",
                      GBK_TEXT("写入文件时出错，请检查硬盘可用空间是否已不足。"));
    }
    t->file = -1;
    return ending::finished;
}

// One attempt; the file is left only on result 1.
ending attempt(image_transfer* t, const char* address, const char* file_path, int keep_alive,
               int redirected, std::string* location) {
    url_holder url;
    if (!parse_url(address, &url.parts)) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED, "%s", GBK_TEXT("无法parse下载图片地址"));
        return ending::no_retry;
    }
    if (url.parts.port == 443) url.parts.port = 80;  // images are fetched over plain HTTP
    int sent = connect_and_send(t, url.parts, keep_alive);
    if (sent != 1) {
        link_close(&t->link);
        return sent == -1 ? ending::no_retry : ending::finished;
    }
    t->file = open(file_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (t->file < 0) {
        transfer_fail(t, IMAGE_CREATE_FAILED, "%s", GBK_TEXT("图片下载失败：无法创建新文件。"));
        link_close(&t->link);
        return ending::finished;
    }
    ending end = receive(t, keep_alive, redirected, location);
    if (t->file >= 0) close(t->file);
    if (end == ending::redirect || t->result != IMAGE_STORED) {
        unlink(file_path);
        link_close(&t->link);
        return end;
    }
    if (keep_alive && strcasecmp(t->header.connection, "close") != 0) {
        socket_pool_put(url.parts.host, url.parts.port, t->link.sock);
        t->link = http_link{};
    }
    link_close(&t->link);
    return end;
}

std::string without_webp_suffix(const std::string& location) {
    if (ends_with_nocase(location.c_str(), "_.webp"))
        return location.substr(0, location.size() - 6);
    return location;
}

void log_retry(const char* address, const char* error) {
    char line[IMAGE_ERROR_SIZE * 2 + 512];
    snprintf(line, sizeof line,
             GBK_TEXT("下载失败：%s(useKeepAlive:%d)，返回的错误信息：\r\n%s\r\n重试一次..."),
             address, 1, error);
    log_line(line);
}

}  // namespace

int fetch_image(const char* address, const char* file_path, char* error, int useKeepAlive,
                int redirected) {
    error[0] = '\0';
    char* unescaped = address ? replace_all(address, "&amp;", "&") : nullptr;
    const char* request_address = unescaped ? unescaped : address;
    // Not value-initialised: zeroing the receive buffer on every image costs more than it buys.
    std::unique_ptr<image_transfer> t(new image_transfer);
    transfer_init(t.get(), error);
    std::string location;
    ending end = attempt(t.get(), request_address ? request_address : "", file_path, useKeepAlive,
                         redirected, &location);
    free(unescaped);
    if (end == ending::redirect) {
        return fetch_image(without_webp_suffix(location).c_str(), file_path, error, 1, 1);
    }
    int result = t->result;
    bool retry = (result == IMAGE_REFUSED || result == IMAGE_TRANSFER_FAILED) && useKeepAlive &&
                 end != ending::no_retry;
    if (!retry) return result;
    log_retry(address, error);
    return fetch_image(address, file_path, error, 0, redirected);
}
