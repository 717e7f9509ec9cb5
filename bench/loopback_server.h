// A keep-alive HTTP server on 127.0.0.1 for benchmarks: every request on a connection gets the
// bytes its function gives for the request's head, in one send, from a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

class loopback_server {
  public:
    // `reply`: the whole answer (head and body) to a request, given its head; it must outlive
    // the server (which runs until the process ends).
    using reply_function = std::function<const std::string&(const std::string& head)>;

    explicit loopback_server(reply_function reply) : reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        listen(listener_, 16);
        socklen_t len = sizeof at;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &len);
        port_ = ntohs(at.sin_port);
        std::thread([this] { accept_loop(); }).detach();
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    void accept_loop() {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }
    void serve(int fd) {
        std::string pending;
        char buffer[16384];
        for (;;) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                const long n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                pending.append(buffer, size_t(n));
            }
            const std::string& reply = reply_(pending.substr(0, end + 4));
            pending.erase(0, end + 4);
            if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != long(reply.size())) break;
        }
        close(fd);
    }

    reply_function reply_;
    int listener_ = -1;
    int port_ = 0;
};
