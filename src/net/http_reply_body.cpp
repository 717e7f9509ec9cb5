// The reply reader's body: reads bounded by the deadline, identity bodies and chunked ones.
#include <cerrno>
#include <chrono>

#include "net/http_reply.h"
#include "net/tcp_connect.h"

namespace {

// Moves a reply's body from the receive buffer, then from the connection, into the body sink. Both
// body readers begin with the bytes that arrived behind the head, from body_start up to held, so
// the head must have been handled first. Reads here go through reply_read, which leaves its result
// and errno in the reader for later messages. True from a body reader does not prove the body
// whole: an early end of the connection can also return true and is left to the completion check.
size_t smallest(size_t a, size_t b) {
    return a < b ? a : b;
}

void chunk_failed(reply_reader* r) {
    const chunk_decoder& d = r->chunks;
    switch (d.failure) {
        case chunk_failure::negative_size:
            reply_fail(r, reply_failure::negative_chunk, d.size);
            return;
        case chunk_failure::bad_size_line:
            reply_fail(r, reply_failure::bad_chunk_line);
            return;
        case chunk_failure::bad_data_end:
            reply_fail(r, reply_failure::chunk_end_missing, d.size);
            return;
        case chunk_failure::too_large:
            reply_fail(r, reply_failure::chunk_too_large, d.size, d.total + d.size);
            return;
        case chunk_failure::trailer_too_long:
            reply_fail(r, reply_failure::trailer_too_long);
            return;
        case chunk_failure::line_too_long:
        case chunk_failure::none:
            break;
    }
    // An overlong size line is reported as cut chunks, with zeros for ret and errno because no
    // read failed.
    reply_fail(r, reply_failure::chunks_cut, unsigned(r->header.contentLength), reply_read_total(r),
               0, 0);
}

// The connection ended where the chunked body needed more than a chunk's data.
void chunk_cut_off(reply_reader* r) {
    // A read stopped by the deadline also leads here. Its failure is already recorded and the
    // first one wins, so the messages below then change nothing.
    const chunk_decoder& d = r->chunks;
    if (d.state == chunk_state::trailer) {
        reply_fail(r, reply_failure::trailer_cut, d.trailer_length,
                   HTTP_BUFFER_SIZE - d.trailer_length, int(r->last_ret), r->last_errno);
        return;
    }
    reply_fail(r, reply_failure::chunks_cut, unsigned(r->header.contentLength), reply_read_total(r),
               int(r->last_ret), r->last_errno);
}

// Inside a chunk: reads straight into the sink, never past the chunk's end. false: the
// connection ended (the completion check reports the short body) or the sink failed.
bool read_chunk_data(reply_reader* r) {
    size_t room = 0;
    char* to = r->sink->space(&room);
    // With 5000 bytes missing, a read size of 4096 and room for 3000, this asks for 3000. The line
    // break behind the data is left for the decoder.
    size_t ask = smallest(smallest(size_t(r->chunks.missing), size_t(r->profile->read_size)), room);
    long n = reply_read(r, to, ask);
    if (n <= 0) return false;
    // These bytes bypassed the decoder, so it must be told of them, or the next read would be
    // sized from a stale count.
    chunk_decoder_took(&r->chunks, size_t(n));
    if (r->sink->commit(size_t(n))) return true;
    reply_fail(r, reply_failure::sink_failed);
    return false;
}

}  // namespace

long reply_read(reply_reader* r, char* area, size_t size) {
    using namespace std::chrono;
    // The cast drops fractions, so less than one millisecond left already counts as expired.
    long long left = duration_cast<milliseconds>(r->deadline - steady_clock::now()).count();
    bool expired = left <= 0;
    // Waiting is bounded by the deadline only when it comes before the read's own time-out.
    if (!expired && left < tcp_io_timeout_ms()) expired = !link_wait_readable(r->link, int(left));
    if (expired) {
        // No read took place, so its result is set by hand. The image fetcher's failure_of then
        // sees a connection failure.
        r->last_ret = -1;
        r->last_errno = ETIMEDOUT;
        // Must come before reply_fail, which sets failed. An earlier failure keeps expired
        // unchanged.
        if (!r->failed) r->expired = 1;
        reply_fail(r, reply_failure::deadline, r->deadline_ms / 1000.0, reply_read_total(r));
        return -1;
    }
    // A read that returns 0 need not set errno, and a stale value would end up in the messages.
    errno = 0;
    long n = link_read(r->link, area, size);
    r->last_ret = n;
    r->last_errno = errno;
    return n;
}

bool reply_read_identity(reply_reader* r) {
    r->stage = reply_stage::identity;
    int in_buffer = r->held - r->body_start;
    bool known = r->header.contentLength >= 0;
    // With held 1500 and body_start 300, 1200 body bytes are present, so a declared 1000 is
    // refused. This also keeps the remaining length below from going negative.
    if (known && r->header.contentLength < in_buffer) {
        reply_fail(r, reply_failure::more_than_length, in_buffer, int(r->header.contentLength));
        return false;
    }
    body_sink* sink = r->sink;
    if (!sink->expect(known ? r->header.contentLength : -1)) {
        reply_fail(r, reply_failure::no_memory);
        return false;
    }
    if (!sink->append(r->buffer + r->body_start, size_t(in_buffer))) {
        reply_fail(r, reply_failure::sink_failed);
        return false;
    }
    // When the buffer already held the whole declared body, or the length is 0, nothing more is
    // read.
    while (!known || sink->length < r->header.contentLength) {
        size_t room = 0;
        char* to = sink->space(&room);
        // A known length is read exactly: what follows belongs to the connection's next reply.
        size_t ask = smallest(room, known ? size_t(r->header.contentLength - sink->length)
                                          : size_t(r->profile->read_size));
        long n = reply_read(r, to, ask);
        // Not a failure here: without a known length, the peer's close is the normal end.
        if (n <= 0) break;
        // Tested before the commit, so an oversized body is never counted in the sink. Exactly
        // HTTP_MAX_BODY bytes still pass.
        if (sink->length + n > HTTP_MAX_BODY) {
            reply_fail(r, reply_failure::body_too_large, r->header.contentLength,
                       int(sink->length + n));
            return false;
        }
        if (!sink->commit(size_t(n))) {
            reply_fail(r, reply_failure::sink_failed);
            return false;
        }
    }
    return true;
}

bool reply_read_chunked(reply_reader* r) {
    r->stage = reply_stage::chunked;
    chunk_decoder* d = &r->chunks;
    chunk_decoder_init(d, HTTP_MAX_BODY);
    const char* input = r->buffer + r->body_start;
    size_t length = size_t(r->held - r->body_start);
    for (;;) {
        chunk_step step = chunk_decoder_step(d, input, length);
        input += step.used;
        length -= step.used;
        switch (step.event) {
            case chunk_event::chunk_start:
                if (r->sink->expect(d->total)) continue;
                reply_fail(r, reply_failure::chunk_no_memory, d->size);
                return false;
            case chunk_event::data:
                if (r->sink->append(step.data, step.length)) continue;
                reply_fail(r, reply_failure::sink_failed);
                return false;
            case chunk_event::end:
                r->isChunkReceiveCompleted = 1;
                return true;
            case chunk_event::failed:
                chunk_failed(r);
                return false;
            // Leaves only the switch: more is read once the decoder can do nothing further with
            // its input.
            case chunk_event::need_input:
                break;
        }
        if (d->state == chunk_state::data) {
            if (read_chunk_data(r)) continue;
            return !r->failed;  // cut inside a chunk: the completion check reports it
        }
        // Overwrites the buffer from its start, so body_start no longer applies afterwards.
        long n = reply_read(r, r->buffer, HTTP_BUFFER_SIZE);
        if (n <= 0) {
            chunk_cut_off(r);
            return false;
        }
        // The buffer has one byte beyond HTTP_BUFFER_SIZE, so a full read still leaves room for
        // the terminator.
        r->buffer[n] = '\0';
        r->held = int(n);
        input = r->buffer;
        length = size_t(n);
    }
}
