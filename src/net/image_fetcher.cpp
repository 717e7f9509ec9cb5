// The image fetcher: one attempt per call, with its retry and its one redirect.
#include "net/image_fetcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "net/body_sink.h"
#include "net/http_link.h"
#include "net/http_reply.h"
#include "net/image_signature.h"
#include "net/socket_pool.h"
#include "net/tcp_connect.h"
#include "util/files.h"
#include "util/gbk_text.h"
#include "util/log_sink.h"
#include "util/text.h"

namespace {

// Request buffer of one attempt; the whole head must fit, terminator included.
constexpr size_t IMAGE_REQUEST_SIZE = 1024;

std::atomic<int> deadline_ms{IMAGE_DEADLINE_MS};

using steady = std::chrono::steady_clock;

// The reply reader's messages and results for an image.
constexpr reply_profile image_profile{
    .head_too_long = {IMAGE_TRANSFER_FAILED, TEXT_HEAD_TOO_LONG},
    // Without keep-alive a reply that ends before its head is an empty body: not an image.
    .head_cut = {IMAGE_REFUSED, "下载的图片格式不受支持"},
    .not_found = {IMAGE_TRANSFER_FAILED, TEXT_NOT_FOUND},
    .bad_status = {IMAGE_TRANSFER_FAILED, TEXT_BAD_STATUS},
    .redirect_too_long = {IMAGE_TRANSFER_FAILED, TEXT_REDIRECT_TOO_LONG},
    .content_encoding = {IMAGE_TRANSFER_FAILED, "header.contentEncoding:%s"},
    .length_invalid = {IMAGE_TRANSFER_FAILED, TEXT_LENGTH_INVALID},
    .length_too_large = {IMAGE_REFUSED, "fileSize=0, header.contentLength: %u, 大于10M"},
    .unframed_keep_alive = {IMAGE_TRANSFER_FAILED, "Connection: keep-alive, Content-Length = -1"},
    .more_than_length = {IMAGE_REFUSED,
                         "readTotal > fileSize, 当前下载的文件数据大小:%d, fileSize:%d"},
    .body_too_large = {IMAGE_REFUSED, TEXT_BODY_TOO_LARGE},
    .negative_chunk = {IMAGE_TRANSFER_FAILED, TEXT_NEGATIVE_CHUNK},
    .bad_chunk_line = {IMAGE_TRANSFER_FAILED, TEXT_BAD_CHUNK_LINE},
    .chunk_end_missing = {IMAGE_TRANSFER_FAILED, TEXT_CHUNK_END_MISSING},
    .chunk_too_large = {IMAGE_REFUSED,
                        "fileSize=0, header.isChunked:1, chunksize:%d, readTotal:%lld > 10M"},
    .trailer_too_long = {IMAGE_TRANSFER_FAILED,
                         "读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chund 最后一个结束符"},
    .chunks_cut = {IMAGE_TRANSFER_FAILED, TEXT_CHUNKS_CUT},
    .trailer_cut = {IMAGE_TRANSFER_FAILED, TEXT_TRAILER_CUT},
    .incomplete_known = {IMAGE_TRANSFER_FAILED, TEXT_INCOMPLETE_KNOWN},
    .incomplete_unknown = {IMAGE_TRANSFER_FAILED, TEXT_INCOMPLETE_UNKNOWN},
    // Without keep-alive chunks cut short are a short body, never an image.
    .chunks_short_known = {IMAGE_REFUSED, TEXT_INCOMPLETE_KNOWN},
    .chunks_short_unknown = {IMAGE_REFUSED, TEXT_INCOMPLETE_UNKNOWN},
    .body_short = {IMAGE_REFUSED, "图片大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"},
    .deadline = {IMAGE_TRANSFER_FAILED, TEXT_DEADLINE},
    .no_memory = {IMAGE_TRANSFER_FAILED, TEXT_NO_MEMORY},
    .chunk_no_memory = {IMAGE_TRANSFER_FAILED, TEXT_NO_MEMORY},
    .sink_failed = {IMAGE_WRITE_FAILED, "写入文件时出错，请检查硬盘可用空间是否已不足。"},
    .read_size = IMAGE_READ_SIZE,
    .total_counts_framing = 0,
    .refuse_unframed_keep_alive = 1,
};

// How an attempt ended, beyond its result.
enum class ending { finished, no_retry, redirect };

// One attempt: the address, the connection, the file and the reply.
struct transfer {
    url_parts url{};
    http_link link{};
    std::unique_ptr<file_sink> file;  // once the file is created
    reply_reader reply;
    bool unreachable = false;  // no connection could be opened, or the request not sent

    // A connection still held here failed or was redirected: it never goes back to the pool.
    ~transfer() {
        link_close(&link);
        reply_release(&reply);
        free_url_parts(&url);
    }
};

// 1 sent; 0 failed; -1 refused before connecting (an address that cannot be requested).
int connect_and_send(transfer* t) {
    const int keep_alive = t->reply.keep_alive;
    char request[IMAGE_REQUEST_SIZE];
    const url_parts& url = t->url;
    int shown_port = url.port == 80 ? 0 : url.port;
    unsigned char refused = 0;
    request_head head = build_request_head(url.path, url.host, shown_port, keep_alive, nullptr,
                                           request, sizeof request, &refused);
    if (head == request_head::control_byte) {
        reply_fail_text(&t->reply, IMAGE_TRANSFER_FAILED,
                        GBK_TEXT("图片地址含有控制字符或空格 (0x%02X), 未下载"), unsigned(refused));
        return -1;
    }
    if (head == request_head::too_long) {
        reply_fail_text(&t->reply, IMAGE_TRANSFER_FAILED,
                        GBK_TEXT("图片地址太长: 请求头超出 %d 字节或 Host 行超出 %d 字节"),
                        int(IMAGE_REQUEST_SIZE - 1), int(HOST_LINE_SIZE - 1));
        return -1;
    }
    char error[CONNECT_ERROR_SIZE] = {0};
    t->link.sock = keep_alive ? socket_pool_get(url.host, url.port, error)
                              : tcp_connect(url.host, url.port, error);
    if (!t->link.sock) {
        t->unreachable = true;
        reply_fail_text(&t->reply, IMAGE_TRANSFER_FAILED, "%s", error);
        return 0;
    }
    if (link_send(&t->link, request, strlen(request)) == -1) {
        t->unreachable = true;
        reply_fail_text(&t->reply, IMAGE_TRANSFER_FAILED, "%s",
                        GBK_TEXT("下载图片失败: send() failed"));
        return 0;
    }
    return 1;
}

// A whole body is kept only when it is an image and its file closed cleanly.
bool check_image(transfer* t) {
    const file_sink& f = *t->file;
    if (!image_signature_known(f.first, static_cast<size_t>(f.first_count))) {
        reply_fail_text(&t->reply, IMAGE_REFUSED, "%s", GBK_TEXT("下载的图片格式不受支持"));
        return false;
    }
    if (t->file->close_file()) return true;
    reply_fail_text(&t->reply, IMAGE_WRITE_FAILED, "%s",
                    GBK_TEXT("写入文件时出错，请检查硬盘可用空间是否已不足。"));
    return false;
}

// After the request went out: the file, the reply, the checks. Sets *location for a redirect.
ending receive(transfer* t, const char* file_path, std::string* location) {
    int fd = open(file_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reply_fail_text(&t->reply, IMAGE_CREATE_FAILED, "%s",
                        GBK_TEXT("图片下载失败：无法创建新文件。"));
        return ending::finished;
    }
    t->file = std::make_unique<file_sink>(fd);
    t->reply.sink = t->file.get();
    reply_outcome outcome = reply_receive(&t->reply);
    if (outcome == reply_outcome::redirect) {
        *location = t->reply.header.location;
        return ending::redirect;
    }
    if (outcome == reply_outcome::complete) (void)check_image(t);
    return ending::finished;
}

// One attempt; the file is left only on result 1, which is then t->reply.failed == 0.
ending attempt(transfer* t, const char* address, const char* file_path, std::string* location) {
    if (!parse_url(address, &t->url)) {
        reply_fail_text(&t->reply, IMAGE_TRANSFER_FAILED, "%s", GBK_TEXT("无法parse下载图片地址"));
        return ending::no_retry;
    }
    if (t->url.port == 443) t->url.port = 80;  // images are fetched over plain HTTP
    int sent = connect_and_send(t);
    if (sent != 1) return sent == -1 ? ending::no_retry : ending::finished;
    ending end = receive(t, file_path, location);
    bool stored = end == ending::finished && !t->reply.failed;
    if (!stored) {
        if (t->file) unlink(file_path);  // only a file this attempt made
        t->file.reset();
        return end;
    }
    reply_release_link(&t->reply, t->url.host, t->url.port);
    return end;
}

// Whether a failed attempt failed for want of a working connection rather than on an answer:
// the connect or the send failed, or the last read broke off (the whole deadline reads as
// ETIMEDOUT).
image_failure failure_of(const transfer* t) {
    if (t->unreachable) return image_failure::connection;
    if (t->reply.last_ret >= 0) return image_failure::none;
    switch (t->reply.last_errno) {
        case ECONNRESET:
        case ECONNABORTED:
        case ECONNREFUSED:
        case EPIPE:
        case ETIMEDOUT:
        case EAGAIN:  // the read's own time-out
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
            return image_failure::connection;
        default:
            return image_failure::none;
    }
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

// fetch_image with the moment by which the whole fetch, its retry and redirect included, ends.
int fetch_until(const char* address, const char* file_path, char* error, int useKeepAlive,
                int redirected, steady::time_point deadline, image_failure* failure) {
    error[0] = '\0';
    char* unescaped = address ? replace_all(address, "&amp;", "&") : nullptr;
    const char* request_address = unescaped ? unescaped : address;
    auto t = std::make_unique<transfer>();
    reply_init(&t->reply, &image_profile, &t->link, nullptr, error, IMAGE_ERROR_SIZE);
    t->reply.keep_alive = useKeepAlive;
    t->reply.follow_redirect = !redirected;
    t->reply.deadline = deadline;
    t->reply.deadline_ms = deadline_ms.load();
    std::string location;
    ending end = attempt(t.get(), request_address ? request_address : "", file_path, &location);
    free(unescaped);
    if (end == ending::redirect) {
        t.reset();
        return fetch_until(without_webp_suffix(location).c_str(), file_path, error, 1, 1, deadline,
                           failure);
    }
    int result = t->reply.failed ? t->reply.result : IMAGE_STORED;
    *failure = result == IMAGE_STORED ? image_failure::none : failure_of(t.get());
    // Past the deadline a retry could only fail the same way.
    bool retry = (result == IMAGE_REFUSED || result == IMAGE_TRANSFER_FAILED) && useKeepAlive &&
                 end != ending::no_retry && !t->reply.expired;
    t.reset();
    if (!retry) return result;
    log_retry(address, error);
    return fetch_until(address, file_path, error, 0, redirected, deadline, failure);
}

}  // namespace

void image_set_deadline(int ms) {
    deadline_ms = ms > 0 ? ms : IMAGE_DEADLINE_MS;
}

int image_deadline_ms() {
    return deadline_ms.load();
}

int fetch_image_part(const char* address, const char* file_path, std::string* part, char* error,
                     int useKeepAlive, int redirected, image_failure* failure) {
    steady::time_point deadline = steady::now() + std::chrono::milliseconds(deadline_ms.load());
    image_failure ignored = image_failure::none;
    // Never into the picture's own file: a fetch that fails or is cut off leaves it whole.
    *part = name_beside(file_path, ".part-");
    const int result = fetch_until(address, part->c_str(), error, useKeepAlive, redirected,
                                   deadline, failure ? failure : &ignored);
    if (result != IMAGE_STORED) part->clear();
    return result;
}

int fetch_image(const char* address, const char* file_path, char* error, int useKeepAlive,
                int redirected, image_failure* failure) {
    std::string part;
    const int result =
        fetch_image_part(address, file_path, &part, error, useKeepAlive, redirected, failure);
    if (result != IMAGE_STORED || put_in_place(part, file_path)) return result;
    // Something that is no file (a folder) holds the name.
    snprintf(error, IMAGE_ERROR_SIZE, "%s", GBK_TEXT("图片下载失败：无法创建新文件。"));
    return IMAGE_CREATE_FAILED;
}
