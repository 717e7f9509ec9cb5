// Reading and writing one connection, and composing the request head.
#include "net/http_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

long link_send(http_link* link, const char* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        long n;
        if (link->tls) {
            n = ssl_write(link->tls, data + sent, static_cast<int>(length - sent));
        } else {
            n = send(link->sock, data + sent, length - sent, MSG_NOSIGNAL);
        }
        if (n <= 0) return -1;
        sent += static_cast<size_t>(n);
    }
    return static_cast<long>(sent);
}

long link_read(http_link* link, char* buffer, size_t size) {
    if (link->tls) {
        long n = ssl_read(link->tls, buffer, static_cast<int>(size));
        return n < 0 ? -1 : n;
    }
    long n = recv(link->sock, buffer, size, 0);
    return n < 0 ? -1 : n;
}

// Null and 0 mark an empty link, so a second call does nothing.
void link_close(http_link* link) {
    if (link->tls) ssl_close(link->tls);
    if (link->sock) close(link->sock);
    link->tls = nullptr;
    link->sock = 0;
}

bool link_wait_readable(http_link* link, int ms) {
    int fd = link->sock;
    if (link->tls) {
        if (ssl_has_pending(link->tls)) return true;
        fd = link->tls->sock;
    }
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, ms < 0 ? 0 : ms);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

namespace {

// The request head as it is composed; `full` once a byte did not fit.
struct head_writer {
    char* out;
    size_t size;
    size_t at = 0;
    bool full = false;

    void put(const char* text, size_t length) {
        // Leaves a byte for the terminator: with size 4096 and at 4090, 5 bytes fit and 6 do not.
        // Once full, later shorter pieces are dropped too, so no text follows a gap.
        if (full || length >= size - at) {
            full = true;
            return;
        }
        memcpy(out + at, text, length);
        at += length;
        out[at] = '\0';
    }
    void put(const char* text) { put(text, strlen(text)); }
};

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// The first byte of `text` that `refuses`, or 0.
unsigned char first_refused(const char* text, bool (*refuses)(unsigned char)) {
    // A null text, such as an absent cookie, has nothing to refuse.
    for (const char* p = text ? text : ""; *p; ++p) {
        if (refuses(static_cast<unsigned char>(*p))) return static_cast<unsigned char>(*p);
    }
    return 0;
}

bool refused_in_host(unsigned char c) {
    return is_control(c) || c == ' ';
}
bool refused_in_cookie(unsigned char c) {
    return is_control(c) && c != '\t';
}

// The path with spaces and bytes above 0x7E percent-encoded (control bytes were refused).
void put_path(head_writer* w, const char* path) {
    static const char digits[] = "0123456789ABCDEF";
    for (const char* p = path; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (c == ' ' || c > 0x7E) {
            // High half first: 0xC4 becomes %C4. A percent sign passes unchanged, so sequences
            // already encoded are not encoded twice.
            char encoded[3] = {'%', digits[c >> 4], digits[c & 15]};
            w->put(encoded, 3);
        } else {
            w->put(p, 1);
        }
    }
}

}  // namespace

request_head build_request_head(const char* path, const char* host, int host_port, int useKeepAlive,
                                const char* cookie, char* out, size_t size,
                                unsigned char* refused) {
    *refused = first_refused(path, is_control);
    if (!*refused) *refused = first_refused(host, refused_in_host);
    if (!*refused) *refused = first_refused(cookie, refused_in_cookie);
    if (*refused) return request_head::control_byte;
    char host_line[HOST_LINE_SIZE];
    int n = host_port ? snprintf(host_line, sizeof host_line, "\r\nHost: %s:%d", host, host_port)
                      : snprintf(host_line, sizeof host_line, "\r\nHost: %s", host);
    // snprintf returns the length it wanted, so 64 or more means the line was cut. Without a port,
    // a host of up to 55 bytes fits after the 8 bytes of line break and "Host: ".
    if (n < 0 || size_t(n) >= sizeof host_line) return request_head::too_long;
    head_writer w{out, size};
    w.put("GET ");
    put_path(&w, path);
    w.put(useKeepAlive ? " HTTP/1.1" : " HTTP/1.0");
    w.put(
        "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; "
        "MSIE 8.0; Windows NT 5.2; Trident/4.0; CIBA)");
    w.put(host_line);
    w.put(useKeepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close");
    if (cookie) {
        w.put("\r\nCookie: ");
        w.put(cookie);
    }
    // Each line above opens with its own line break, so this ends the last one and adds the blank
    // line.
    w.put("\r\n\r\n");
    // Checked once for all the puts; on too_long, out holds a cut head that must not be sent.
    return w.full ? request_head::too_long : request_head::ok;
}
