// Reading one reply into memory: head, identity body, chunked body.
#include "net/http_reply.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/http_chunks.h"
#include "util/containers.h"
#include "util/gbk_text.h"

namespace {

long read_into(reply_state* s, char* area, size_t size) {
    errno = 0;
    long n = link_read(s->link, area, size);
    s->last_ret = n;
    s->last_errno = errno;
    return n;
}

// The chunks of one body, each in its own block, joined once at the end.
struct chunk_store {
    ptr_array* sizes = ptr_array_new(32, 16);  // chunk sizes, stored as pointer-sized numbers
    ptr_array* blocks = ptr_array_new(32, 16);
    ~chunk_store() {
        ptr_array_free(sizes, 0);
        ptr_array_free(blocks, 1);
    }
    char* add(int size) {
        char* block = static_cast<char*>(malloc(size_t(size)));
        if (!block) return nullptr;
        ptr_array_push(sizes, reinterpret_cast<void*>(intptr_t(size)));
        ptr_array_push(blocks, block);
        return block;
    }
    char* join(long long total) {
        char* out = static_cast<char*>(malloc(size_t(total) + 1));
        if (!out) return nullptr;
        size_t at = 0;
        for (int i = 0; i < blocks->count; ++i) {
            size_t size = size_t(reinterpret_cast<intptr_t>(sizes->items[i]));
            memcpy(out + at, blocks->items[i], size);
            at += size;
        }
        out[at] = '\0';
        return out;
    }
};

void chunk_failed(reply_state* s, const chunk_decoder& d) {
    switch (d.failure) {
        case chunk_failure::negative_size:
            reply_fail(s, 2, GBK_TEXT("不正常: 这里就有问题了, chunksize:%d"), d.size);
            break;
        case chunk_failure::too_large:
            reply_fail(s, 2, "header.isChunked:1, chunksize:%d, readTotal:%lld > 10M", d.size,
                       d.total + d.size);
            break;
        case chunk_failure::trailer_too_long:
            reply_fail(s, 2, "%s",
                       GBK_TEXT("读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chunk 最后一个结束符"));
            break;
        case chunk_failure::line_too_long:
        case chunk_failure::none:
            reply_fail(s, 2,
                       GBK_TEXT("下载图片失败3: 图片大小:%u, 实际接收到的文件大小:%d, ret:%d, "
                                "errno:%d"),
                       unsigned(s->fileSize), int(d.received), 0, 0);
            break;
    }
}

// The connection ended where the chunked body needed more.
void chunk_cut_off(reply_state* s, const chunk_decoder& d) {
    if (d.state == chunk_state::trailer) {
        reply_fail(s, 2,
                   GBK_TEXT("读取chunk最后的结束符时出错: syCount:%d, bufferSize:%d, ret:%d, "
                            "errno:%d"),
                   d.trailer_length, HTTP_BUFFER_SIZE - d.trailer_length, int(s->last_ret),
                   s->last_errno);
        return;
    }
    reply_fail(s, 2,
               GBK_TEXT("下载图片失败3: 图片大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"),
               unsigned(s->fileSize), int(d.received), int(s->last_ret), s->last_errno);
}

}  // namespace

void reply_init(reply_state* s, http_link* link) {
    memset(s, 0, sizeof *s);
    s->link = link;
    s->fileSize = -1;
}

void reply_release(reply_state* s) {
    free(s->body);
    s->body = nullptr;
}

void reply_fail(reply_state* s, int kind, const char* format, ...) {
    if (s->error_kind) return;
    s->error_kind = kind;
    va_list args;
    va_start(args, format);
    vsnprintf(s->message, sizeof s->message, format, args);
    va_end(args);
}

int reply_read_head(reply_state* s, char** head_text) {
    for (;;) {
        long n = read_into(s, s->buffer + s->held, size_t(HTTP_BUFFER_SIZE - s->held));
        if (n <= 0) return -1;
        s->held += int(n);
        s->readTotal += int(n);
        s->buffer[s->held] = '\0';
        auto* end = static_cast<char*>(memmem(s->buffer, size_t(s->held), "\r\n\r\n", 4));
        if (end) {
            size_t length = size_t(end - s->buffer);
            *head_text = strndup(s->buffer, length);
            char* copy = strndup(s->buffer, length);
            if (!*head_text || !copy) {
                free(copy);
                reply_fail(s, 2, "%s", GBK_TEXT("内存不足"));
                return 0;
            }
            parse_http_header(copy, &s->header);
            free(copy);
            s->body_start = int(length) + 4;
            return 1;
        }
        if (s->held == HTTP_BUFFER_SIZE) {
            reply_fail(s, 2, "%s",
                       GBK_TEXT("读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."));
            return 0;
        }
    }
}

int reply_read_identity(reply_state* s) {
    int in_buffer = s->held - s->body_start;
    s->readTotal = in_buffer;
    bool known = s->fileSize >= 0;
    if (known && s->fileSize < in_buffer) {
        reply_fail(s, 2, GBK_TEXT("读取的数据大小:%d, http header 返回的 Content-Length:%d"),
                   s->readTotal, int(s->fileSize));
        return 0;
    }
    s->body = static_cast<char*>(malloc(known ? size_t(s->fileSize) + 1 : UNKNOWN_LENGTH_AREA));
    if (!s->body) {
        reply_fail(s, 2, "%s", GBK_TEXT("内存不足"));
        return 0;
    }
    memcpy(s->body, s->buffer + s->body_start, size_t(in_buffer));
    while (!known || s->readTotal < s->fileSize) {
        // A known length is read exactly: what follows belongs to the connection's next reply.
        size_t ask = known ? size_t(s->fileSize - s->readTotal) : size_t(HTTP_BUFFER_SIZE);
        long n = read_into(s, s->body + s->readTotal, ask);
        if (n <= 0) break;
        s->readTotal += int(n);
        if (s->readTotal > HTTP_MAX_BODY) {
            reply_fail(s, 2, "header.contentLength: %d, readTotal:%d > 10M",
                       s->header.contentLength, s->readTotal);
            return 0;
        }
    }
    if (!known) {
        // The area was sized for the worst case; give the rest back now the body is whole.
        char* fitted = static_cast<char*>(realloc(s->body, size_t(s->readTotal) + 1));
        if (fitted) s->body = fitted;
    }
    return 1;
}

int reply_read_chunked(reply_state* s) {
    chunk_decoder d;
    chunk_decoder_init(&d, HTTP_MAX_BODY);
    chunk_store store;
    const char* input = s->buffer + s->body_start;
    size_t length = size_t(s->held - s->body_start);
    char* block = nullptr;
    int filled = 0;
    for (;;) {
        chunk_step step = chunk_decoder_step(&d, input, length);
        input += step.used;
        length -= step.used;
        s->readTotal = int(d.received);
        if (step.event == chunk_event::chunk_start) {
            block = store.add(d.size);
            filled = 0;
            if (!block) {
                reply_fail(s, 2, GBK_TEXT("内存不足: chunksize:%d"), d.size);
                return 0;
            }
            continue;
        }
        if (step.event == chunk_event::data) {
            memcpy(block + filled, step.data, step.length);
            filled += int(step.length);
            continue;
        }
        if (step.event == chunk_event::end) {
            s->body = store.join(d.total);
            if (!s->body) {
                reply_fail(s, 2, "%s", GBK_TEXT("内存不足"));
                return 0;
            }
            s->readTotal = int(d.total);
            s->isChunkReceiveCompleted = 1;
            return 1;
        }
        if (step.event == chunk_event::failed) {
            chunk_failed(s, d);
            return 0;
        }
        if (d.state == chunk_state::data) {
            // Inside a chunk: read straight into its block, never past its end.
            size_t ask = size_t(d.missing) < size_t(HTTP_BUFFER_SIZE) ? size_t(d.missing)
                                                                      : size_t(HTTP_BUFFER_SIZE);
            long n = read_into(s, block + filled, ask);
            if (n <= 0) return 1;  // no body: the caller reports the reply as incomplete
            chunk_decoder_took(&d, size_t(n));
            filled += int(n);
            continue;
        }
        long n = read_into(s, s->buffer, HTTP_BUFFER_SIZE);
        if (n <= 0) {
            chunk_cut_off(s, d);
            return 0;
        }
        s->buffer[n] = '\0';
        s->held = int(n);
        input = s->buffer;
        length = size_t(n);
    }
}
