// The one reader of an HTTP reply: the head, its status and checks, an identity or chunked body
// into a body sink read within the deadline, and whether the body came whole.
#include "net/http_reply.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "util/gbk.h"

namespace {

size_t smallest(size_t a, size_t b) {
    return a < b ? a : b;
}

void record(reply_reader* r, int result, const char* format, va_list args) {
    r->failed = 1;
    r->result = result;
    vsnprintf(r->message, r->message_size, format, args);
}

// The arguments' types are the message's own, checked by fail.
void record_args(reply_reader* r, int result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    record(r, result, format, args);
    va_end(args);
}

// Records the profile's failure `kind` with its arguments, unless a failure is recorded.
template <class Message, class... B>
requires reply_arguments_fit<Message, B...>
void fail(reply_reader* r, Message reply_profile::*kind, B... args) {
    if (r->failed) return;
    const Message& message = r->profile->*kind;
    record_args(r, message.result, gbk_from_utf8(message.format).c_str(), args...);
}

// What the messages call readTotal at the step in hand.
int read_total(const reply_reader* r) {
    if (!r->profile->total_counts_framing) return int(r->sink->length);
    switch (r->stage) {
        case reply_stage::head:
            return r->held;
        case reply_stage::chunked:
            return int(r->chunks.received);
        case reply_stage::identity:
            break;
    }
    return int(r->sink->length);
}

// One read into `area`, bounded by the deadline. > 0 bytes read; 0 the peer closed; -1 an
// error or time-out of the read, or the deadline (then recorded as the failure).
long read_bounded(reply_reader* r, char* area, size_t size) {
    using namespace std::chrono;
    long long left = duration_cast<milliseconds>(r->deadline - steady_clock::now()).count();
    bool expired = left <= 0;
    // Waiting is bounded by the deadline only when it comes before the read's own time-out.
    if (!expired && left < tcp_io_timeout_ms()) expired = !link_wait_readable(r->link, int(left));
    if (expired) {
        r->last_ret = -1;
        r->last_errno = ETIMEDOUT;
        if (!r->failed) r->expired = 1;
        fail(r, &reply_profile::deadline, r->deadline_ms / 1000.0, read_total(r));
        return -1;
    }
    errno = 0;
    long n = link_read(r->link, area, size);
    r->last_ret = n;
    r->last_errno = errno;
    return n;
}

// Takes the first complete final head in the buffer: interim heads (1xx) before it are passed
// over. 1 parsed; 0 failed (recorded); -1 no final head is complete yet.
int take_head(reply_reader* r) {
    for (;;) {
        char* begin = r->buffer + r->head_begin;
        auto* end =
            static_cast<char*>(memmem(begin, size_t(r->held - r->head_begin), "\r\n\r\n", 4));
        if (!end) return -1;
        if (classify_status(begin, http_header{}, 0) == http_status::interim) {
            r->head_begin = int(end - r->buffer) + 4;
            continue;
        }
        size_t length = size_t(end - begin);
        r->head_text = strndup(begin, length);
        if (!r->head_text) {
            fail(r, &reply_profile::no_memory);
            return 0;
        }
        char copy[HTTP_BUFFER_SIZE + 1];  // parsing cuts its text
        memcpy(copy, begin, length);
        copy[length] = '\0';
        parse_http_header(copy, &r->header);
        r->body_start = int(end - r->buffer) + 4;
        return 1;
    }
}

// Reads until a final head is complete; interim heads count towards the receive buffer, so
// that a peer cannot send them for ever. 1 parsed; 0 failed (recorded); -1 the connection
// ended.
int read_head(reply_reader* r) {
    for (;;) {
        int taken = take_head(r);
        if (taken >= 0) return taken;
        if (r->held == HTTP_BUFFER_SIZE) {
            fail(r, &reply_profile::head_too_long);
            return 0;
        }
        long n = read_bounded(r, r->buffer + r->held, size_t(HTTP_BUFFER_SIZE - r->held));
        if (n <= 0) return -1;
        r->held += int(n);
        r->buffer[r->held] = '\0';
    }
}

// The status line decides: 1 go on to the body, 0 failed, -1 a redirect to follow.
int check_status(reply_reader* r) {
    const char* head = r->buffer + r->head_begin;
    switch (classify_status(head, r->header, r->follow_redirect)) {
        case http_status::ok:
            return 1;
        case http_status::interim:  // passed over by take_head
            break;
        case http_status::redirect:
            return -1;
        case http_status::redirect_too_long:
            fail(r, &reply_profile::redirect_too_long, int(sizeof r->header.location) - 1);
            return 0;
        case http_status::not_found:
            fail(r, &reply_profile::not_found);
            return 0;
        case http_status::other:
            break;
    }
    char quote[STATUS_QUOTE + 1];
    size_t length = strnlen(head, STATUS_QUOTE);
    memcpy(quote, head, length);
    quote[length] = '\0';
    fail(r, &reply_profile::bad_status, quote);
    return 0;
}

// Refuses what cannot be read as a body of this client.
bool check_head(reply_reader* r) {
    const http_header& h = r->header;
    if (h.contentEncoding[0] != '\0') {
        fail(r, &reply_profile::content_encoding, h.contentEncoding);
        return false;
    }
    if (h.contentLengthInvalid) {
        fail(r, &reply_profile::length_invalid);
        return false;
    }
    if (h.contentLength != -1 && unsigned(h.contentLength) > unsigned(HTTP_MAX_BODY)) {
        fail(r, &reply_profile::length_too_large, unsigned(h.contentLength));
        return false;
    }
    bool unframed = !h.isChunked && h.contentLength == -1;
    if (unframed && r->keep_alive && r->profile->refuse_unframed_keep_alive &&
        strcasecmp(h.connection, "close") != 0) {
        fail(r, &reply_profile::unframed_keep_alive);
        return false;
    }
    return true;
}

// The decoder refused the chunked framing: its failure as the client's message.
void chunk_failed(reply_reader* r) {
    const chunk_decoder& d = r->chunks;
    switch (d.failure) {
        case chunk_failure::negative_size:
            fail(r, &reply_profile::negative_chunk, d.size);
            return;
        case chunk_failure::bad_size_line:
            fail(r, &reply_profile::bad_chunk_line);
            return;
        case chunk_failure::bad_data_end:
            fail(r, &reply_profile::chunk_end_missing, d.size);
            return;
        case chunk_failure::too_large:
            fail(r, &reply_profile::chunk_too_large, d.size, d.total + d.size);
            return;
        case chunk_failure::trailer_too_long:
            fail(r, &reply_profile::trailer_too_long);
            return;
        case chunk_failure::line_too_long:
        case chunk_failure::none:
            break;
    }
    fail(r, &reply_profile::chunks_cut, unsigned(r->header.contentLength), read_total(r), 0, 0);
}

// The connection ended where the chunked body needed more than a chunk's data.
void chunk_cut_off(reply_reader* r) {
    const chunk_decoder& d = r->chunks;
    if (d.state == chunk_state::trailer) {
        fail(r, &reply_profile::trailer_cut, d.trailer_length, HTTP_BUFFER_SIZE - d.trailer_length,
             int(r->last_ret), r->last_errno);
        return;
    }
    fail(r, &reply_profile::chunks_cut, unsigned(r->header.contentLength), read_total(r),
         int(r->last_ret), r->last_errno);
}

// Inside a chunk: reads straight into the sink, never past the chunk's end. false: the
// connection ended (the completion check reports the short body) or the sink failed.
bool read_chunk_data(reply_reader* r) {
    size_t room = 0;
    char* to = r->sink->space(&room);
    size_t ask = smallest(smallest(size_t(r->chunks.missing), size_t(r->profile->read_size)), room);
    long n = read_bounded(r, to, ask);
    if (n <= 0) return false;
    chunk_decoder_took(&r->chunks, size_t(n));
    if (r->sink->commit(size_t(n))) return true;
    fail(r, &reply_profile::sink_failed);
    return false;
}

// Reads the body after the head. false: failed (recorded). true: it ended, whole or not.
bool read_identity(reply_reader* r) {
    r->stage = reply_stage::identity;
    int in_buffer = r->held - r->body_start;
    bool known = r->header.contentLength >= 0;
    if (known && r->header.contentLength < in_buffer) {
        fail(r, &reply_profile::more_than_length, in_buffer, int(r->header.contentLength));
        return false;
    }
    body_sink* sink = r->sink;
    if (!sink->expect(known ? r->header.contentLength : -1)) {
        fail(r, &reply_profile::no_memory);
        return false;
    }
    if (!sink->append(r->buffer + r->body_start, size_t(in_buffer))) {
        fail(r, &reply_profile::sink_failed);
        return false;
    }
    while (!known || sink->length < r->header.contentLength) {
        size_t room = 0;
        char* to = sink->space(&room);
        // A known length is read exactly: what follows belongs to the connection's next reply.
        size_t ask = smallest(room, known ? size_t(r->header.contentLength - sink->length)
                                          : size_t(r->profile->read_size));
        long n = read_bounded(r, to, ask);
        if (n <= 0) break;
        if (sink->length + n > HTTP_MAX_BODY) {
            fail(r, &reply_profile::body_too_large, r->header.contentLength, int(sink->length + n));
            return false;
        }
        if (!sink->commit(size_t(n))) {
            fail(r, &reply_profile::sink_failed);
            return false;
        }
    }
    return true;
}

// Feeds the chunk decoder from the buffer, then from reads; chunk data goes to the sink.
bool read_chunked(reply_reader* r) {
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
                fail(r, &reply_profile::chunk_no_memory, d->size);
                return false;
            case chunk_event::data:
                if (r->sink->append(step.data, step.length)) continue;
                fail(r, &reply_profile::sink_failed);
                return false;
            case chunk_event::end:
                r->isChunkReceiveCompleted = 1;
                return true;
            case chunk_event::failed:
                chunk_failed(r);
                return false;
            case chunk_event::need_input:
                break;
        }
        if (d->state == chunk_state::data) {
            if (read_chunk_data(r)) continue;
            return !r->failed;  // cut inside a chunk: the completion check reports it
        }
        long n = read_bounded(r, r->buffer, HTTP_BUFFER_SIZE);
        if (n <= 0) {
            chunk_cut_off(r);
            return false;
        }
        r->buffer[n] = '\0';
        r->held = int(n);
        input = r->buffer;
        length = size_t(n);
    }
}

// Whether the body that was read is whole; records the failure when it is not.
// Without a length only the end of the connection ends the body; a read that timed out or was
// reset leaves it cut short. (A TLS peer gone without its closing alert reports no errno and
// counts as an end, as such servers are common.)
bool read_broke_off(const reply_reader* r) {
    return r->last_ret < 0 && r->last_errno != 0;
}

bool check_complete(reply_reader* r) {
    bool chunked = r->header.isChunked;
    bool known = r->header.contentLength >= 0;
    bool complete = chunked ? r->isChunkReceiveCompleted != 0
                    : known ? r->sink->length == r->header.contentLength
                            : !r->keep_alive && !read_broke_off(r);
    if (complete) return true;
    int total = read_total(r);
    int done = r->isChunkReceiveCompleted;
    if (r->keep_alive || chunked) {
        auto known_failure =
            r->keep_alive ? &reply_profile::incomplete_known : &reply_profile::chunks_short_known;
        auto unknown_failure = r->keep_alive ? &reply_profile::incomplete_unknown
                                             : &reply_profile::chunks_short_unknown;
        if (known) {
            fail(r, known_failure, unsigned(r->header.contentLength), total, int(chunked), done);
        } else {
            fail(r, unknown_failure, total, int(chunked), done);
        }
    } else {
        fail(r, &reply_profile::body_short, unsigned(r->header.contentLength), total,
             int(r->last_ret), r->last_errno);
    }
    return false;
}

// The connection ended before the head did.
reply_outcome head_cut(reply_reader* r) {
    if (r->keep_alive) {
        (void)check_complete(r);  // a kept-alive reply that broke off: never complete here
    } else {
        fail(r, &reply_profile::head_cut, read_total(r), int(r->last_ret), r->last_errno);
    }
    return reply_outcome::failed;
}

}  // namespace

void reply_init(reply_reader* r, const reply_profile* profile, http_link* link, body_sink* sink,
                char* message, size_t message_size) {
    memset(static_cast<void*>(r), 0, sizeof *r);
    r->profile = profile;
    r->link = link;
    r->sink = sink;
    r->deadline = std::chrono::steady_clock::time_point::max();
    r->stage = reply_stage::head;
    r->header.contentLength = -1;  // until a head says otherwise
    r->message = message;
    r->message_size = message_size;
}

void reply_release(reply_reader* r) {
    free(r->head_text);
    r->head_text = nullptr;
}

void reply_fail_text(reply_reader* r, int result, const char* format, ...) {
    if (r->failed) return;
    va_list args;
    va_start(args, format);
    record(r, result, format, args);
    va_end(args);
}

void reply_release_link(reply_reader* r, const char* host, int port) {
    http_link* link = r->link;
    bool close_asked = strcasecmp(r->header.connection, "close") == 0;
    if (!r->keep_alive || close_asked) {
        link_close(link);
    } else if (link->tls) {
        ssl_socket_pool_put(host, port, link->tls);
    } else {
        socket_pool_put(host, port, link->sock);
    }
    *link = http_link{};
}

reply_outcome reply_receive(reply_reader* r) {
    int head = read_head(r);
    if (r->failed) return reply_outcome::failed;
    if (head == -1) return head_cut(r);
    int status = check_status(r);
    if (status == -1) return reply_outcome::redirect;
    if (status == 0 || !check_head(r)) return reply_outcome::failed;
    bool read = r->header.isChunked ? read_chunked(r) : read_identity(r);
    if (!read || r->failed) return reply_outcome::failed;
    // Written out before the check, so that a full disk is what the caller hears of.
    if (!r->sink->finish()) {
        fail(r, &reply_profile::sink_failed);
        return reply_outcome::failed;
    }
    return check_complete(r) ? reply_outcome::complete : reply_outcome::failed;
}
