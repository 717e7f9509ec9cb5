// The reply reader: the head, its status and checks, and whether the body came whole.
#include "net/http_reply.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"

namespace {

void record(reply_reader* r, int result, const char* format, va_list args) {
    r->failed = 1;
    r->result = result;
    vsnprintf(r->message, r->message_size, format, args);
}

// Reads until the head is complete: 1 parsed; 0 failed (recorded); -1 the connection ended.
int read_head(reply_reader* r) {
    for (;;) {
        long n = reply_read(r, r->buffer + r->held, size_t(HTTP_BUFFER_SIZE - r->held));
        if (n <= 0) return -1;
        r->held += int(n);
        r->buffer[r->held] = '\0';
        auto* end = static_cast<char*>(memmem(r->buffer, size_t(r->held), "\r\n\r\n", 4));
        if (end) {
            size_t length = size_t(end - r->buffer);
            r->head_text = strndup(r->buffer, length);
            if (!r->head_text) {
                reply_fail(r, reply_failure::no_memory);
                return 0;
            }
            char copy[HTTP_BUFFER_SIZE + 1];  // parsing cuts its text
            memcpy(copy, r->buffer, length + 1);
            copy[length] = '\0';
            parse_http_header(copy, &r->header);
            r->body_start = int(length) + 4;
            return 1;
        }
        if (r->held == HTTP_BUFFER_SIZE) {
            reply_fail(r, reply_failure::head_too_long);
            return 0;
        }
    }
}

// The status line decides: 1 go on to the body, 0 failed, -1 a redirect to follow.
int check_status(reply_reader* r) {
    switch (classify_status(r->buffer, r->header, r->follow_redirect)) {
        case http_status::ok:
            return 1;
        case http_status::redirect:
            return -1;
        case http_status::redirect_too_long:
            reply_fail(r, reply_failure::redirect_too_long, int(sizeof r->header.location) - 1);
            return 0;
        case http_status::not_found:
            reply_fail(r, reply_failure::not_found);
            return 0;
        case http_status::other:
            break;
    }
    char quote[STATUS_QUOTE + 1];
    size_t length = strnlen(r->buffer, STATUS_QUOTE);
    memcpy(quote, r->buffer, length);
    quote[length] = '\0';
    reply_fail(r, reply_failure::bad_status, quote);
    return 0;
}

// Refuses what cannot be read as a body of this client.
bool check_head(reply_reader* r) {
    const http_header& h = r->header;
    if (h.contentEncoding[0] != '\0') {
        reply_fail(r, reply_failure::content_encoding, h.contentEncoding);
        return false;
    }
    if (h.contentLengthInvalid) {
        reply_fail(r, reply_failure::length_invalid);
        return false;
    }
    if (h.contentLength != -1 && unsigned(h.contentLength) > unsigned(HTTP_MAX_BODY)) {
        reply_fail(r, reply_failure::length_too_large, unsigned(h.contentLength));
        return false;
    }
    bool unframed = !h.isChunked && h.contentLength == -1;
    if (unframed && r->keep_alive && r->profile->refuse_unframed_keep_alive &&
        strcasecmp(h.connection, "close") != 0) {
        reply_fail(r, reply_failure::unframed_keep_alive);
        return false;
    }
    return true;
}

// Whether the body that was read is whole; records the failure when it is not.
bool check_complete(reply_reader* r) {
    bool chunked = r->header.isChunked;
    bool known = r->header.contentLength >= 0;
    bool complete = chunked ? r->isChunkReceiveCompleted != 0
                    : known ? r->sink->length == r->header.contentLength
                            : !r->keep_alive;  // without a length only the end of the connection
    if (complete) return true;
    int total = reply_read_total(r);
    int done = r->isChunkReceiveCompleted;
    if (r->keep_alive || chunked) {
        reply_failure known_failure =
            r->keep_alive ? reply_failure::incomplete_known : reply_failure::chunks_short_known;
        reply_failure unknown_failure =
            r->keep_alive ? reply_failure::incomplete_unknown : reply_failure::chunks_short_unknown;
        if (known) {
            reply_fail(r, known_failure, unsigned(r->header.contentLength), total, int(chunked),
                       done);
        } else {
            reply_fail(r, unknown_failure, total, int(chunked), done);
        }
    } else {
        reply_fail(r, reply_failure::body_short, unsigned(r->header.contentLength), total,
                   int(r->last_ret), r->last_errno);
    }
    return false;
}

// The connection ended before the head did.
reply_outcome head_cut(reply_reader* r) {
    if (r->keep_alive) {
        (void)check_complete(r);  // a kept-alive reply that broke off: never complete here
    } else {
        reply_fail(r, reply_failure::head_cut, reply_read_total(r), int(r->last_ret),
                   r->last_errno);
    }
    return reply_outcome::failed;
}

}  // namespace

void reply_profile_check(const reply_profile& profile, const char* client) {
    for (int i = 0; i < int(reply_failure::count); ++i) {
        if (profile.texts[i].format) continue;
        // Checked in every build: a failure without a text is a programming error.
        fprintf(stderr, "%s: reply failure %d has no text\n", client, i);
        abort();
    }
}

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

void reply_fail(reply_reader* r, reply_failure failure, ...) {
    if (r->failed) return;
    const reply_text& text = r->profile->texts[int(failure)];
    va_list args;
    va_start(args, failure);
    record(r, text.result, text.format, args);
    va_end(args);
}

void reply_fail_text(reply_reader* r, int result, const char* format, ...) {
    if (r->failed) return;
    va_list args;
    va_start(args, format);
    record(r, result, format, args);
    va_end(args);
}

int reply_read_total(const reply_reader* r) {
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
    bool read = r->header.isChunked ? reply_read_chunked(r) : reply_read_identity(r);
    if (!read || r->failed) return reply_outcome::failed;
    // Written out before the check, so that a full disk is what the caller hears of.
    if (!r->sink->finish()) {
        reply_fail(r, reply_failure::sink_failed);
        return reply_outcome::failed;
    }
    return check_complete(r) ? reply_outcome::complete : reply_outcome::failed;
}
