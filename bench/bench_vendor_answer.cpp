// A small answer of the reference vendor service on a kept-alive connection, against its floor:
// the same answer bytes sent whole by a bare loopback server, both fetched with the program's own
// http_get over one pooled connection. Starts build/service/baobei-vendor on the demo catalogue.
// Usage: bench_vendor_answer [REQUESTS]   (default 50 requests of /startup per timing)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "loopback_server.h"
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
    loopback_server bare([&answer](const std::string&) -> const std::string& { return answer; });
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
