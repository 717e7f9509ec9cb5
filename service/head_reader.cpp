/*
 * Gathers request heads from many sockets in one poll loop and passes each whole head, with its
 * socket, to a callback. add queues a connection in arrivals_ under the lock and wakes the loop,
 * which moves it to waiting_, a list no other thread touches while the loop runs. A connection
 * leaves by being handed on, refused or closed, and the reader must not use its descriptor after
 * that. The callback runs without the lock held, so it may call add.
 */
#include "head_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t READ_CHUNK = 4096;
constexpr int HEAD_TOO_LARGE = 431;
constexpr int LINE_TOO_LONG = 414;
constexpr int HEAD_TIMED_OUT = 408;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The end of the head's blank line in `bytes`, looking from `from` on; npos while it has not come.
size_t head_end(const std::string& bytes, size_t from) {
    // Accepts bare line feeds as well as CR LF: in "A\r\n\r\nB" the line feed at 2 is followed by
    // the pair at 3 and 4, giving 5, where B starts.
    for (size_t i = bytes.find('\n', from); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        size_t next = i + 1;
        if (next < bytes.size() && bytes[next] == '\r') next++;
        if (next < bytes.size() && bytes[next] == '\n') return next + 1;
    }
    return std::string::npos;
}

}  // namespace

void refuse_and_close(int fd, int status, const char* reason, const char* extra_header) {
    char answer[512];
    const int length = snprintf(answer, sizeof answer,
                                "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\n"
                                "Content-Length: %zu\r\nConnection: close\r\n%s\r\n%s\n",
                                status, reason, strlen(reason) + 1, extra_header, reason);
    // snprintf returns the untruncated length, hence the cap. The send must not block, because one
    // slow client would hold up every connection on the reader's thread.
    if (length > 0)
        (void)send(fd, answer, std::min(static_cast<size_t>(length), sizeof answer - 1),
                   MSG_DONTWAIT | MSG_NOSIGNAL);
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

head_reader::head_reader(head_limits limits, head_handler on_head)
    : limits_(limits), on_head_(std::move(on_head)) {
    // Non-blocking at both ends: a full pipe must not stall add, and the drain loop in run ends
    // only when read finds nothing left.
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread(&head_reader::run, this);
}

head_reader::~head_reader() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (const waiting& w : arrivals_) close(w.fd);
    for (const waiting& w : waiting_) close(w.fd);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

void head_reader::add(int fd, std::string bytes, size_t requests_left, bool kept_alive) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopping_) {
            close(fd);
            return;
        }
        arrivals_.push_back({fd, std::move(bytes), requests_left, kept_alive, 0, 0});
    }
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
}

void head_reader::take_new(long long now) {
    std::vector<waiting> arrived;
    {
        std::lock_guard<std::mutex> hold(lock_);
        arrived.swap(arrivals_);
    }
    for (waiting& w : arrived) {
        // Bytes left over from the request before are the start of this head.
        if (!w.bytes.empty()) w.idle = false;
        w.deadline_ms = now + (w.idle ? limits_.keep_alive_ms : limits_.timeout_ms);
        if (!head_complete(w)) waiting_.push_back(std::move(w));
    }
}

bool head_reader::read_from(waiting& w, long long now) {
    char buffer[READ_CHUNK];
    // Room is at least 1, because head_complete lets no connection with max_bytes or more go on
    // waiting; a zero-length recv would return 0 and look like a closed peer.
    const size_t room = std::min(sizeof buffer, limits_.max_bytes - w.bytes.size());
    const ssize_t got = recv(w.fd, buffer, room, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    if (got <= 0) {
        close(w.fd);
        return false;
    }
    if (w.idle) {
        w.idle = false;
        // Set once, at the first byte, so a client sending one byte at a time cannot extend its
        // time.
        w.deadline_ms = now + limits_.timeout_ms;
    }
    w.bytes.append(buffer, static_cast<size_t>(got));
    return !head_complete(w);
}

bool head_reader::head_complete(waiting& w) {
    // The blank line may have begun in the two bytes before the last read.
    const size_t from = w.scanned > 2 ? w.scanned - 2 : 0;
    // With 10 bytes scanned ending in "\n\r", a following "\n" completes the blank line because
    // the search restarts at 8.
    w.scanned = w.bytes.size();
    if (head_end(w.bytes, from) != std::string::npos) {
        on_head_(w.fd, std::move(w.bytes), w.requests_left);
        return true;
    }
    if (w.bytes.size() < limits_.max_bytes) return false;
    // No line feed yet means the request line alone filled the limit.
    if (w.bytes.find('\n') == std::string::npos)
        refuse_and_close(w.fd, LINE_TOO_LONG, "URI Too Long");
    else
        refuse_and_close(w.fd, HEAD_TOO_LARGE, "Request Header Fields Too Large");
    return true;
}

void head_reader::run() {
    std::vector<pollfd> polled;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopping_) return;
        }
        take_new(now_ms());
        polled.assign(1, pollfd{wake_[0], POLLIN, 0});
        long long first_deadline = -1;
        for (const waiting& w : waiting_) {
            polled.push_back(pollfd{w.fd, POLLIN, 0});
            if (first_deadline < 0 || w.deadline_ms < first_deadline)
                first_deadline = w.deadline_ms;
        }
        const int timeout =
            first_deadline < 0 ? -1 : static_cast<int>(std::max(0LL, first_deadline - now_ms()));
        if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) continue;
        // Emptied before the next take_new: add queues first and writes second, so a connection
        // added in between is either taken there or leaves a byte that ends the next poll.
        if (polled[0].revents) {
            char drain[64];
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        const long long now = now_ms();
        std::vector<waiting> still;
        for (size_t i = 0; i < waiting_.size(); i++) {
            waiting& w = waiting_[i];
            // Slot 0 is the pipe, so waiting_[i] belongs to polled[i + 1]; waiting_ keeps its
            // order until the swap below.
            if (polled[i + 1].revents && !read_from(w, now)) continue;
            if (w.deadline_ms <= now) {
                if (w.idle)
                    close(w.fd);  // a kept-alive connection that asks nothing more
                else
                    refuse_and_close(w.fd, HEAD_TIMED_OUT, "Request Timeout");
                continue;
            }
            still.push_back(std::move(w));
        }
        waiting_.swap(still);
    }
}
