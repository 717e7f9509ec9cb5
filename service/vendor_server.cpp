#include "vendor_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace {

int milliseconds_of(time_t sec, time_t usec) {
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
    if (end == std::string::npos || mark == std::string::npos || mark > end) return line;
    std::string out = line.substr(0, mark + 1);
    for (size_t i = mark + 1; i < line.size(); i++) {
        if (line[i] == '?' && i < end)
            out += "%3F";
        else
            out += line[i];
    }
    return out;
}

// One request on a connection: the request line, read and mended in advance, then the socket.
class request_stream : public httplib::Stream {
  public:
    request_stream(int fd, int read_timeout_ms, int write_timeout_ms)
        : fd_(fd), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {
        pending_ = escape_extra_question_marks(read_request_line());
    }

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
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        return send(fd_, ptr, size, MSG_NOSIGNAL);
    }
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
    // Reads up to and including the first "\n" (or REQUEST_LINE_MAX bytes), never further, so
    // the rest of the request stays in the socket for the library.
    std::string read_request_line() {
        std::string line;
        char buffer[4096];
        while (line.size() < REQUEST_LINE_MAX && wait_for(fd_, POLLIN, read_timeout_ms_)) {
            size_t want = std::min(sizeof buffer, REQUEST_LINE_MAX - line.size());
            ssize_t seen = recv(fd_, buffer, want, MSG_PEEK);
            if (seen <= 0) break;
            std::string_view view(buffer, static_cast<size_t>(seen));
            size_t newline = view.find('\n');
            size_t take = newline == std::string_view::npos ? view.size() : newline + 1;
            ssize_t got = recv(fd_, buffer, take, 0);
            if (got <= 0) break;
            line.append(buffer, static_cast<size_t>(got));
            if (newline != std::string_view::npos) break;
        }
        return line;
    }

    int fd_;
    int read_timeout_ms_;
    int write_timeout_ms_;
    std::string pending_;
    size_t next_ = 0;
};

}  // namespace

int vendor_server::widen_backlog() {
    // Listening again on a listening socket only changes its backlog.
    socket_t sock = svr_sock_;
    return sock != INVALID_SOCKET && ::listen(sock, LISTEN_BACKLOG) == 0 ? 1 : 0;
}

bool vendor_server::process_and_close_socket(socket_t sock) {
    const int keep_alive_ms = milliseconds_of(keep_alive_timeout_sec_, 0);
    const int read_ms = milliseconds_of(read_timeout_sec_, read_timeout_usec_);
    const int write_ms = milliseconds_of(write_timeout_sec_, write_timeout_usec_);
    bool ok = true;
    for (size_t left = keep_alive_max_count_; left > 0; left--) {
        if (svr_sock_ == INVALID_SOCKET || !wait_for(sock, POLLIN, keep_alive_ms)) break;
        request_stream stream(sock, read_ms, write_ms);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed) break;
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}
