#include "vendor_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

// Answers up to this size (head and body) are gathered and sent in one write; a larger one goes
// out as it comes, the head with the first piece of its body.
constexpr size_t SMALL_ANSWER_BYTES = 64 * 1024;

int milliseconds_of(time_t sec, time_t usec) {
    // 5 s and 0 us give 5000; a rest below 1000 us is dropped.
    return static_cast<int>(sec * 1000 + usec / 1000);
}

// True when `fd` is ready for `events` (or has ended) within `timeout_ms`.
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int n;
    while ((n = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

// For any other address family the port is left as it was and the ip becomes empty.
void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// Every "?" after the first in the address of a request line becomes "%3F".
std::string escape_extra_question_marks(const std::string& line) {
    size_t start = line.find(' ');
    size_t end = start == std::string::npos ? std::string::npos : line.find(' ', start + 1);
    size_t mark = line.find('?', start == std::string::npos ? line.size() : start);
    // A line without two spaces, or with its first "?" after the address, is returned unchanged.
    if (end == std::string::npos || mark == std::string::npos || mark > end) return line;
    std::string out = line.substr(0, mark + 1);
    for (size_t i = mark + 1; i < line.size(); i++) {
        // `end` is a position in `line`, not in `out`, so the growing output does not shift it.
        // "GET /a?b?c HTTP/1.1" has mark 6 and end 10; the "?" at 8 is replaced, which gives "GET
        // /a?b%3Fc HTTP/1.1".
        if (line[i] == '?' && i < end)
            out += "%3F";
        else
            out += line[i];
    }
    return out;
}

// The head with its request line mended.
std::string mend_request_line(const std::string& bytes) {
    const size_t end = bytes.find('\n');
    if (end == std::string::npos) return bytes;
    // Only the first line is changed; whatever follows it, the next request's bytes included,
    // stays as received.
    return escape_extra_question_marks(bytes.substr(0, end + 1)) + bytes.substr(end + 1);
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because a string_view has no terminating zero to stop
    // strncasecmp.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Lines are split at "\n", so the "\r" of a "\r\n" ending is still there and is removed here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Whether the head announces a body: a Content-Length other than 0, or a Transfer-Encoding.
bool announces_body(std::string_view head) {
    // Starting at the first "\n" skips the request line, so a colon in the address is not taken
    // for a header.
    size_t start = head.find('\n');
    while (start != std::string_view::npos && start + 1 < head.size()) {
        const size_t end = head.find('\n', start + 1);
        const std::string_view line =
            head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = trimmed(line.substr(0, colon));
            const std::string_view value = trimmed(line.substr(colon + 1));
            if (same_name(name, "Transfer-Encoding")) return true;
            // "0" and "000" announce no body; "10" does, because of its 1.
            if (same_name(name, "Content-Length") && value.find_first_not_of('0') != value.npos)
                return true;
        }
        start = end;
    }
    return false;
}

// One request on a connection: its head, read in advance, then the socket.
class request_stream : public httplib::Stream {
  public:
    // `pending`: bytes read from the socket already, served first.
    request_stream(int fd, int read_timeout_ms, int write_timeout_ms, std::string pending)
        : fd_(fd),
          read_timeout_ms_(read_timeout_ms),
          write_timeout_ms_(write_timeout_ms),
          pending_(std::move(pending)) {}

    // What the library left of the pending bytes: the start of the next request.
    std::string unread() const { return pending_.substr(next_); }

    bool is_readable() const override {
        return next_ < pending_.size() || wait_for(fd_, POLLIN, read_timeout_ms_);
    }
    bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_ms_); }

    ssize_t read(char* ptr, size_t size) override {
        if (next_ < pending_.size()) {
            size_t n = std::min(size, pending_.size() - next_);
            pending_.copy(ptr, n, next_);
            next_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait_for(fd_, POLLIN, read_timeout_ms_)) return -1;
        return recv(fd_, ptr, size, 0);
    }
    // Gathers what the library writes (its head and its body come separately), so that a small
    // answer leaves in one write: a body sent after its head would wait for the client's
    // acknowledgement of the head. The caller flushes at the end of the answer.
    ssize_t write(const char* ptr, size_t size) override {
        if (out_.size() + size <= SMALL_ANSWER_BYTES) {
            out_.append(ptr, size);
            return static_cast<ssize_t>(size);
        }
        return send_with_gathered(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }
    // Sends what is gathered. False when the connection failed.
    bool flush() { return out_.empty() || send_with_gathered(nullptr, 0); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    // Sends the gathered bytes and then `size` bytes at `ptr` in as few writes as the socket
    // takes, waiting up to the write time-out whenever it is full.
    bool send_with_gathered(const char* ptr, size_t size) {
        size_t gathered_sent = 0, sent = 0;
        while (gathered_sent < out_.size() || sent < size) {
            iovec parts[2];
            int count = 0;
            if (gathered_sent < out_.size())
                parts[count++] = {out_.data() + gathered_sent, out_.size() - gathered_sent};
            if (sent < size) parts[count++] = {const_cast<char*>(ptr) + sent, size - sent};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<size_t>(count);
            const ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
                    (errno == EINTR || is_writable()))
                    continue;
                return false;
            }
            size_t taken = static_cast<size_t>(n);
            const size_t from_gathered = std::min(taken, out_.size() - gathered_sent);
            gathered_sent += from_gathered;
            sent += taken - from_gathered;
        }
        out_.clear();
        return true;
    }

    int fd_;
    int read_timeout_ms_;
    int write_timeout_ms_;
    std::string pending_;
    size_t next_ = 0;
    std::string out_;  // written by the library, not sent yet
};

}  // namespace

int vendor_server::widen_backlog() {
    // Listening again on a listening socket only changes its backlog.
    socket_t sock = svr_sock_;
    return sock != INVALID_SOCKET && ::listen(sock, LISTEN_BACKLOG) == 0 ? 1 : 0;
}

vendor_server::vendor_server(head_limits limits, size_t workers)
    : workers_(workers), reader_(limits, [this](int fd, std::string bytes, size_t requests_left) {
          take_head(fd, std::move(bytes), requests_left);
      }) {}

bool vendor_server::process_and_close_socket(socket_t sock) {
    // An answer's last segment leaves at once, not when the client acknowledges the one before.
    int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    reader_.add(sock, std::string(), keep_alive_max_count_, false);
    return true;
}

void vendor_server::take_head(int fd, std::string bytes, size_t requests_left) {
    // Without a space find gives npos and the whole head is compared, so it is refused as an
    // unknown method.
    const std::string_view method = std::string_view(bytes).substr(0, bytes.find(' '));
    if (method != "GET" && method != "HEAD") {
        refuse_and_close(fd, 405, "Method Not Allowed", "Allow: GET, HEAD\r\n");
        return;
    }
    // Checked after the method, so a POST with a body is answered with 405, not 413.
    if (announces_body(bytes)) {
        refuse_and_close(fd, 413, "Payload Too Large");
        return;
    }
    // The task owns its copy of the head, since it runs on another thread after this method has
    // returned. `method` points into `bytes` and must not be used after the move.
    workers_.enqueue(
        [this, fd, bytes = std::move(bytes), requests_left] { serve(fd, bytes, requests_left); });
}

void vendor_server::serve(int fd, const std::string& bytes, size_t requests_left) {
    const int read_ms = milliseconds_of(read_timeout_sec_, read_timeout_usec_);
    const int write_ms = milliseconds_of(write_timeout_sec_, write_timeout_usec_);
    request_stream stream(fd, read_ms, write_ms, mend_request_line(bytes));
    bool closed = false;
    const bool answered = process_request(stream, requests_left <= 1, closed, nullptr);
    // Whatever the library wrote goes out, also before a connection it gives up on closes.
    const bool ok = stream.flush() && answered;
    if (ok && !closed && requests_left > 1 && svr_sock_ != INVALID_SOCKET) {
        reader_.add(fd, stream.unread(), requests_left - 1, true);
        return;
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
}
