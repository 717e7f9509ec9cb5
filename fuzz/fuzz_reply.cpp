// The reply reader end to end: the input's first byte picks the request's settings and the
// client's profile, the rest is the whole reply, sent over a socket pair whose writing end is
// then shut, as a server that closes after its reply.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "net/http_reply.h"
#include "support.h"

namespace {

// Largest reply taken: it must fit the socket pair's buffer, written before it is read.
constexpr size_t FUZZ_REPLY_MAX = 60000;
constexpr int FUZZ_REPLY_DEADLINE_MS = 10000;

// The two clients' profiles in what sets them apart: the page fetch (framing counted, reads of
// a whole buffer) and the image fetcher (body bytes counted, small reads, unframed keep-alive
// refused). The texts do not matter here, only that each failure has one.
#define FUZZ_MESSAGES(R)                                                                          \
    .head_too_long = {R, "a"}, .head_cut = {R, "b %d %d %d"}, .not_found = {R, "c"},              \
    .bad_status = {R, "d %s"}, .redirect_too_long = {R, "e %d"}, .content_encoding = {R, "f %s"}, \
    .length_invalid = {R, "g"}, .length_too_large = {R, "h %u"}, .unframed_keep_alive = {R, "i"}, \
    .more_than_length = {R, "j %d %d"}, .body_too_large = {R, "k %d %d"},                         \
    .negative_chunk = {R, "l %d"}, .bad_chunk_line = {R, "m"}, .chunk_end_missing = {R, "n %d"},  \
    .chunk_too_large = {R, "o %d %lld"}, .trailer_too_long = {R, "p"},                            \
    .chunks_cut = {R, "q %u %d %d %d"}, .trailer_cut = {R, "r %d %d %d %d"},                      \
    .incomplete_known = {R, "s %u %d %d %d"}, .incomplete_unknown = {R, "t %d %d %d"},            \
    .chunks_short_known = {R, "u %u %d %d %d"}, .chunks_short_unknown = {R, "v %d %d %d"},        \
    .body_short = {R, "w %u %d %d %d"}, .deadline = {R, "x %g %d"}, .no_memory = {R, "y"},        \
    .chunk_no_memory = {R, "z %d"}, .sink_failed = {R, "A"},

constexpr reply_profile page_like{
    FUZZ_MESSAGES(2).read_size = HTTP_BUFFER_SIZE,
    .total_counts_framing = 1,
    .refuse_unframed_keep_alive = 0,
};
constexpr reply_profile image_like{
    FUZZ_MESSAGES(3).read_size = 7,
    .total_counts_framing = 0,
    .refuse_unframed_keep_alive = 1,
};

struct socket_pair {
    int fd[2] = {-1, -1};
    ~socket_pair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > FUZZ_REPLY_MAX) return 0;
    const uint8_t flags = data[0];
    const char* reply = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    socket_pair pair;
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair.fd) != 0) return 0;
    int buffer = static_cast<int>(FUZZ_REPLY_MAX * 2);
    setsockopt(pair.fd[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    FUZZ_CHECK(write(pair.fd[1], reply, length) == static_cast<ssize_t>(length) || length == 0);
    shutdown(pair.fd[1], SHUT_WR);

    http_link link{pair.fd[0], nullptr};
    memory_sink sink;
    char message[1024] = "";
    auto r = std::make_unique<reply_reader>();
    reply_init(r.get(), (flags & 4) ? &image_like : &page_like, &link, &sink, message,
               sizeof message);
    r->keep_alive = flags & 1;
    r->follow_redirect = (flags >> 1) & 1;
    r->deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FUZZ_REPLY_DEADLINE_MS);
    r->deadline_ms = FUZZ_REPLY_DEADLINE_MS;

    const reply_outcome outcome = reply_receive(r.get());
    FUZZ_CHECK(r->held >= 0 && r->held <= HTTP_BUFFER_SIZE);
    if (r->head_text) FUZZ_CHECK(strlen(r->head_text) <= length);
    switch (outcome) {
        case reply_outcome::complete:
            FUZZ_CHECK(!r->failed);
            FUZZ_CHECK(r->head_text != nullptr);
            FUZZ_CHECK(sink.length >= 0 && static_cast<size_t>(sink.length) <= length);
            if (r->header.isChunked) {
                FUZZ_CHECK(r->isChunkReceiveCompleted);
            } else if (r->header.contentLength >= 0) {
                FUZZ_CHECK(sink.length == r->header.contentLength);
            }
            FUZZ_CHECK(sink.area == nullptr || sink.area[sink.length] == '\0');
            break;
        case reply_outcome::redirect:
            FUZZ_CHECK(!r->failed);
            FUZZ_CHECK(r->follow_redirect);
            FUZZ_CHECK(r->header.location[0] != '\0' && !r->header.locationTooLong);
            break;
        case reply_outcome::failed:
            FUZZ_CHECK(r->failed);
            FUZZ_CHECK(message[0] != '\0');
            FUZZ_CHECK(r->result == ((flags & 4) ? 3 : 2));
            break;
    }
    reply_release(r.get());
    // The link stays the harness's: the pair closes both ends.
    return 0;
}
