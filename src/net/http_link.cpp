// Reading and writing one connection, and composing the request head.
#include "net/http_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

long link_send(http_link* link, const char* data, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        long n;
        if (link->tls) {
            n = BIO_write(link->tls->chain, data + sent, static_cast<int>(length - sent));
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
        int n = BIO_read(link->tls->chain, buffer, static_cast<int>(size));
        return n < 0 ? -1 : n;
    }
    long n = recv(link->sock, buffer, size, 0);
    return n < 0 ? -1 : n;
}

void link_close(http_link* link) {
    if (link->tls) ssl_close(link->tls);
    if (link->sock) close(link->sock);
    link->tls = nullptr;
    link->sock = 0;
}

int build_request_head(const char* path, const char* host, int host_port, int useKeepAlive,
                       const char* cookie, char* out, size_t size) {
    char host_line[HOST_LINE_SIZE];
    int n = host_port ? snprintf(host_line, sizeof host_line, "\r\nHost: %s:%d", host, host_port)
                      : snprintf(host_line, sizeof host_line, "\r\nHost: %s", host);
    if (n < 0 || size_t(n) >= sizeof host_line) return 0;
    n = snprintf(out, size,
                 "GET %s%s\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 "
                 "(compatible; MSIE 8.0; Windows NT 5.2; Trident/4.0; CIBA)%s%s%s%s\r\n\r\n",
                 path, useKeepAlive ? " HTTP/1.1" : " HTTP/1.0", host_line,
                 useKeepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close",
                 cookie ? "\r\nCookie: " : "", cookie ? cookie : "");
    return n >= 0 && size_t(n) < size ? 1 : 0;
}
