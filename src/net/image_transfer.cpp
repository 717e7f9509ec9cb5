// Reading one image reply: the head, then the body written to the file as it arrives.
#include "net/image_transfer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/http_chunks.h"
#include "util/gbk_text.h"

namespace {

// Writes body bytes to the file, keeping the first two for the signature check.
bool write_body(image_transfer* t, const char* data, size_t length) {
    // The count lives in the transfer, so a first piece of one byte leaves the second slot to be
    // filled by the next call.
    for (size_t i = 0; i < length && t->first_count < 2; ++i) {
        t->first[t->first_count++] = static_cast<unsigned char>(data[i]);
    }
    while (length > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken; an
        // interrupted call wrote nothing and is repeated.
        ssize_t n = write(t->file, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            transfer_fail(t, IMAGE_WRITE_FAILED, "%s",
                          GBK_TEXT("写入文件时出错，请检查硬盘可用空间是否已不足。"));
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Maps the decoder's reason to a result: only a body over the limit is a refusal, the rest count
// as failed transfers.
void chunk_failed(image_transfer* t, const chunk_decoder& d) {
    switch (d.failure) {
        case chunk_failure::negative_size:
            transfer_fail(t, IMAGE_TRANSFER_FAILED,
                          GBK_TEXT("不正常: 这里就有问题了, chunksize:%d"), d.size);
            break;
        case chunk_failure::too_large:
            transfer_fail(t, IMAGE_REFUSED,
                          "fileSize=0, header.isChunked:1, chunksize:%d, readTotal:%lld > 10M",
                          d.size, d.total + d.size);
            break;
        case chunk_failure::trailer_too_long:
            transfer_fail(
                t, IMAGE_TRANSFER_FAILED, "%s",
                GBK_TEXT("读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chund 最后一个结束符"));
            break;
        // No read failed here, so ret and errno are given as 0 instead of the values of the last
        // read.
        case chunk_failure::line_too_long:
        case chunk_failure::none:
            transfer_fail(t, IMAGE_TRANSFER_FAILED,
                          GBK_TEXT("下载图片失败3: 图片大小:%u, 实际接收到的文件大小:%d, ret:%d, "
                                   "errno:%d"),
                          unsigned(t->fileSize), int(t->readTotal), 0, 0);
            break;
    }
}

// The peer closed where the chunked body needed more (inside a chunk the caller decides).
void chunk_cut_off(image_transfer* t, const chunk_decoder& d) {
    if (d.state == chunk_state::trailer) {
        transfer_fail(t, IMAGE_TRANSFER_FAILED,
                      GBK_TEXT("读取chunk最后的结束符时出错: syCount:%d, bufferSize:%d, ret:%d, "
                               "errno:%d"),
                      d.trailer_length, HTTP_BUFFER_SIZE - d.trailer_length, int(t->last_ret),
                      t->last_errno);
        return;
    }
    transfer_fail(t, IMAGE_TRANSFER_FAILED,
                  GBK_TEXT("下载图片失败3: 图片大小:%u, 实际接收到的文件大小:%d, ret:%d, errno:%d"),
                  unsigned(t->fileSize), int(t->readTotal), int(t->last_ret), t->last_errno);
}

}  // namespace

// The result starts as IMAGE_STORED because transfer_fail takes that value to mean that no failure
// is recorded yet. The caller's error text is left as it is.
void transfer_init(image_transfer* t, char* error) {
    t->link = http_link{};
    t->file = -1;
    t->error = error;
    t->result = IMAGE_STORED;
    t->buffer[0] = '\0';
    t->held = 0;
    t->body_start = 0;
    memset(&t->header, 0, sizeof t->header);
    t->fileSize = -1;
    t->readTotal = 0;
    t->isChunkReceiveCompleted = 0;
    t->first_count = 0;
    t->last_ret = 0;
    t->last_errno = 0;
}

void transfer_fail(image_transfer* t, int result, const char* format, ...) {
    // The first cause is kept: after write_body has recorded -2, a later call with -1 changes
    // neither the result nor the text.
    if (t->result != IMAGE_STORED) return;
    t->result = result;
    va_list args;
    va_start(args, format);
    vsnprintf(t->error, IMAGE_ERROR_SIZE, format, args);
    va_end(args);
}

long transfer_read(image_transfer* t, char* area, size_t size) {
    // A read that ends with 0 need not set errno, so an old value would otherwise turn up in the
    // failure message.
    errno = 0;
    long n = link_read(&t->link, area, size);
    t->last_ret = n;
    t->last_errno = errno;
    return n;
}

int transfer_read_head(image_transfer* t) {
    for (;;) {
        long n = transfer_read(t, t->buffer + t->held, size_t(HTTP_BUFFER_SIZE - t->held));
        // Nothing is recorded here, for a closed connection or a failed read alike: the result is
        // still IMAGE_STORED, so the caller must act on the -1.
        if (n <= 0) return -1;
        t->held += int(n);
        t->buffer[t->held] = '\0';
        // The search covers all the bytes held, not just the new ones, since the blank line may be
        // split between two reads.
        auto* end = static_cast<char*>(memmem(t->buffer, size_t(t->held), "\r\n\r\n", 4));
        if (end) {
            *end = '\0';
            char head[HTTP_BUFFER_SIZE + 1];
            // The parser gets a copy cut at the blank line, its final zero included, so the body
            // bytes already received behind the head stay untouched in the buffer.
            memcpy(head, t->buffer, size_t(end - t->buffer) + 1);
            *end = '\r';
            parse_http_header(head, &t->header);
            // With the blank line found at offset 200 the body starts at 204; if 1000 bytes are
            // held, 796 of them are body.
            t->body_start = int(end - t->buffer) + 4;
            return 1;
        }
        // Tested after the search, so a head that exactly fills the space is still accepted.
        if (t->held == HTTP_BUFFER_SIZE) {
            transfer_fail(t, IMAGE_TRANSFER_FAILED, "%s",
                          GBK_TEXT("读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."));
            return 0;
        }
    }
}

// Needs body_start from transfer_read_head and fileSize set beforehand; with fileSize at -1 the
// body runs until the connection ends.
int transfer_plain_body(image_transfer* t) {
    bool known = t->fileSize >= 0;
    t->readTotal = t->held - t->body_start;
    if (known && t->readTotal > t->fileSize) {
        transfer_fail(t, IMAGE_REFUSED,
                      GBK_TEXT("readTotal > fileSize, 当前下载的文件数据大小:%d, fileSize:%u"),
                      int(t->readTotal), unsigned(t->fileSize));
        return 0;
    }
    // The bytes that came with the head must be written first, because the reads below reuse the
    // buffer from its start.
    if (!write_body(t, t->buffer + t->body_start, size_t(t->readTotal))) return 0;
    while (!known || t->readTotal < t->fileSize) {
        size_t ask = IMAGE_READ_SIZE;
        // For a fileSize of 100000 with 1000 bytes already here, the first read asks for 65536; if
        // it is filled, 33464 are left and the next asks for just those.
        if (known && t->fileSize - t->readTotal < IMAGE_READ_SIZE) {
            ask = size_t(t->fileSize - t->readTotal);  // never into the connection's next reply
        }
        long n = transfer_read(t, t->buffer, ask);
        // A close is the normal end when the length is unknown; otherwise readTotal stays below
        // fileSize, which shows the body is short.
        if (n <= 0) break;
        t->readTotal += n;
        // Checked before writing, so the piece that crosses the limit does not reach the file.
        if (t->readTotal > HTTP_MAX_BODY) {
            transfer_fail(t, IMAGE_REFUSED, "header.contentLength: %d, readTotal:%d > 10M",
                          t->header.contentLength, int(t->readTotal));
            return 0;
        }
        if (!write_body(t, t->buffer, size_t(n))) return 0;
    }
    return 1;
}

int transfer_chunked_body(image_transfer* t) {
    chunk_decoder d;
    chunk_decoder_init(&d, HTTP_MAX_BODY);
    const char* input = t->buffer + t->body_start;
    size_t length = size_t(t->held - t->body_start);
    for (;;) {
        chunk_step step = chunk_decoder_step(&d, input, length);
        input += step.used;
        length -= step.used;
        if (step.event == chunk_event::data) {
            // Counts decoded data only; size lines and the trailer are left out.
            t->readTotal += long(step.length);
            if (!write_body(t, step.data, step.length)) return 0;
            continue;
        }
        if (step.event == chunk_event::chunk_start) continue;
        if (step.event == chunk_event::end) {
            t->isChunkReceiveCompleted = 1;
            return 1;
        }
        if (step.event == chunk_event::failed) {
            chunk_failed(t, d);
            return 0;
        }
        bool in_chunk = d.state == chunk_state::data;
        size_t ask = IMAGE_READ_SIZE;
        // Inside a chunk no more than its missing bytes are asked for: with 500 missing the read
        // asks for 500, not 65536.
        if (in_chunk && size_t(d.missing) < ask) ask = size_t(d.missing);
        long n = transfer_read(t, t->buffer, ask);
        if (n <= 0) {
            // isChunkReceiveCompleted is still 0 here, which tells this end from a complete body.
            if (in_chunk) return 1;  // the completion check reports the short body
            chunk_cut_off(t, d);
            return 0;
        }
        t->buffer[n] = '\0';
        input = t->buffer;
        length = size_t(n);
    }
}
