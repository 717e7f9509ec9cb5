// Plain TCP connections with a bounded connect wait and send/receive time-outs.
#include "net/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "util/gbk_text.h"

namespace {

std::atomic<int> connect_timeout_ms{CONNECT_TIMEOUT_MS};
std::atomic<int> io_timeout_ms{IO_TIMEOUT_MS};

// The vendor's host suffix and the address its hosts fall back to; set from the settings.
struct vendor_fallback {
    std::mutex lock;
    std::string suffix;
    std::string ipv4;
};

vendor_fallback& fallback() {
    static vendor_fallback value;
    return value;
}

// The fallback address of `host` into *address; 0 when the host is not the vendor's.
int vendor_fallback_address(const char* host, in_addr* address) {
    vendor_fallback& f = fallback();
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.suffix.empty() || !strstr(host, f.suffix.c_str())) return 0;
    return inet_pton(AF_INET, f.ipv4.c_str(), address) == 1 ? 1 : 0;
}

void put_error(char* error, const char* gbk_text) {
    snprintf(error, CONNECT_ERROR_SIZE, "%s", gbk_text);
}

// The system's text for errno value `code`: English whatever the locale (a translated text
// would not be GBK) and safe in any thread.
const char* system_text(int code) {
    const char* text = strerrordesc_np(code);
    return text ? text : "Unknown error";
}

// A connect that failed for a reason the system named: which call failed, with its text.
void put_connect_error(char* error, int code, const char* call, int system_code) {
    snprintf(error, CONNECT_ERROR_SIZE, "%s%d, %s: %s",
             GBK_TEXT("使用非阻塞方式连接发生错误，错误码:"), code, call, system_text(system_code));
}

// First IPv4 address of host, with the vendor fallback. 0 when neither applies.
int resolve_ipv4(const char* host, in_addr* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
        return 1;
    }
    if (found) freeaddrinfo(found);
    return vendor_fallback_address(host, address);
}

// A descriptor never 0: 0 means "no connection" to every caller.
int new_stream_socket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd == 0) {
        int other = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        fd = other;
    }
    return fd;
}

void set_io_timeouts(int fd) {
    int ms = io_timeout_ms.load();
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Waits for a non-blocking connect. 1 connected; else 0 with the message written.
int wait_connected(int fd, char* error) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, connect_timeout_ms.load());
    if (ready < 0) {
        put_connect_error(error, ready, "poll", errno);
        return 0;
    }
    // Only a connection that stayed silent is a time-out; a refused or unreachable one says so.
    if (ready == 0) {
        put_error(error, GBK_TEXT("使用非阻塞方式连接超时。"));
        return 0;
    }
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) {
        put_connect_error(error, errno, "getsockopt", errno);
        return 0;
    }
    if (so_error) {
        put_connect_error(error, so_error, "connect", so_error);
        return 0;
    }
    return 1;
}

// Connects fd to address:port. 1 done; else 0 with the message written.
int connect_socket(int fd, const in_addr& address, int port, char* error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr = address;
    int flags = fcntl(fd, F_GETFL, 0);
    bool nonblocking = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    int r = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (!nonblocking) {
        if (r == 0) return 1;
        snprintf(error, CONNECT_ERROR_SIZE, "socket bio connect() failed: %s", system_text(errno));
        return 0;
    }
    if (r != 0 && errno != EINPROGRESS) {
        put_connect_error(error, errno, "connect", errno);
        return 0;
    }
    if (r != 0 && !wait_connected(fd, error)) return 0;
    int back = fcntl(fd, F_SETFL, flags);
    if (back != 0) {
        snprintf(error, CONNECT_ERROR_SIZE, "%s%d\n",
                 GBK_TEXT("将socket重置为阻塞模式出错, 错误码:"), back);
        return 0;
    }
    return 1;
}

}  // namespace

void tcp_set_vendor_fallback(const char* domain_suffix, const char* ipv4) {
    vendor_fallback& f = fallback();
    std::lock_guard<std::mutex> hold(f.lock);
    f.suffix = domain_suffix ? domain_suffix : "";
    f.ipv4 = ipv4 ? ipv4 : "";
}

void tcp_set_timeouts(int connect_ms, int io_ms) {
    connect_timeout_ms = connect_ms > 0 ? connect_ms : CONNECT_TIMEOUT_MS;
    io_timeout_ms = io_ms > 0 ? io_ms : IO_TIMEOUT_MS;
}

int tcp_connect_timeout_ms() {
    return connect_timeout_ms.load();
}
int tcp_io_timeout_ms() {
    return io_timeout_ms.load();
}

void socket_layer_start() {
    signal(SIGPIPE, SIG_IGN);
}

bool socket_idle_alive(int sock, int tls) {
    pollfd p{sock, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return false;
    if (ready == 0) return true;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return false;
    return tls != 0;
}

int tcp_connect(const char* host, int port, char* error) {
    if (!host) {
        put_error(error, GBK_TEXT("域名 = null"));
        return 0;
    }
    in_addr address{};
    if (!resolve_ipv4(host, &address)) {
        snprintf(error, CONNECT_ERROR_SIZE, "%s%s", GBK_TEXT("无法解析域名: "), host);
        return 0;
    }
    int fd = new_stream_socket();
    if (fd < 0) {
        put_error(error, "INVALID_SOCKET");
        return 0;
    }
    if (!connect_socket(fd, address, port, error)) {
        close(fd);
        return 0;
    }
    set_io_timeouts(fd);
    return fd;
}
