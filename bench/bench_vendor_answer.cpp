// A small answer of the reference vendor service on a kept-alive connection, against its floor:
// the same answer bytes sent whole by a bare loopback server, both fetched with the program's own
// http_get over one pooled connection. Starts build/service/baobei-vendor on the demo catalogue.
// Usage: bench_vendor_answer [REQUESTS]   (default 50 requests of /startup per timing)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "net/http.h"
#include "net/socket_pool.h"
#include "paired_rounds.h"
#include "vendor_process.h"

namespace {

constexpr const char* ANSWER_PATH = "/startup";

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole answer the vendor gives (head and body), as the floor server will send it.
std::string answer_bytes(const std::string& base) {
    http_result* r = http_get((base + ANSWER_PATH).c_str(), nullptr, 1, 0);
    std::string body = r->success ? std::string(r->body, size_t(r->body_length)) : std::string();
    http_result_free(r);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nKeep-Alive: timeout=5, max=100\r\n\r\n" + body;
}

// A loopback server that answers every request on a connection with `answer`, in one send.
class floor_server {
  public:
    explicit floor_server(std::string answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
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
        char buffer[4096];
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
            pending.erase(0, end + 4);
            if (send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL) != long(answer_.size()))
                break;
        }
        close(fd);
    }

    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
};

// `count` GETs of the answer on the pooled connection to `base`; seconds per request.
double time_requests(const std::string& base, int count) {
    const std::string address = base + ANSWER_PATH;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; i++) {
        http_result* r = http_get(address.c_str(), nullptr, 1, 0);
        if (!r->success) {
            fprintf(stderr, "bench_vendor_answer: GET %s failed\n", address.c_str());
            exit(1);
        }
        http_result_free(r);
    }
    return seconds_since(start) / count;
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? atoi(argv[1]) : 50;
    socket_pool_init();
    std::string vendor;
    const pid_t pid = start_vendor_process(&vendor);
    if (pid < 0) {
        fprintf(stderr, "bench_vendor_answer: baobei-vendor did not start\n");
        return 1;
    }
    const std::string answer = answer_bytes(vendor);
    floor_server bare(answer);
    print_load("at the start");
    const paired_result r = run_paired([&] { return time_requests(vendor, requests); },
                                       [&] { return time_requests(bare.base(), requests); });
    printf("%d kept-alive GETs of %s (%zu bytes with the head) per timing\n", requests, ANSWER_PATH,
           answer.size());
    print_paired("small answer per request", "vendor", "bare", r, 1e3, "ms");
    print_load("at the end");
    stop_vendor_process(pid);
    return 0;
}
