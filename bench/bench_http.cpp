// The HTTP client against curl on one kept-alive loopback connection: many small GETs with
// http_get, and image downloads to a file with fetch_image. curl fetches the same addresses in
// one process (a --config file of url/output lines), so it too reuses one connection.
// A third line times one chunked body of TINY_CHUNKS one-byte chunks (10 MiB of framing, the
// most the body limit lets through) fetched into memory and into an image file.
// Each line pairs the two sides round by round and takes the median of the round ratios, with
// as many rounds as it takes for a steady ratio (bench/paired_rounds.h).
// Usage: bench_http [gets] [images]   (default 2000 GETs of 2 KiB, 200 images of 300 KiB)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "loopback_server.h"
#include "net/http.h"
#include "net/image_fetcher.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "paired_rounds.h"

namespace {

constexpr int SMALL_BODY = 2 * 1024;
constexpr int IMAGE_BODY = 300 * 1024;
constexpr int TINY_CHUNKS = 1700000;

// A chunked reply of one-byte chunks, the body starting like a BMP so it passes as an image.
std::string tiny_chunks_reply() {
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    reply.reserve(reply.size() + size_t(TINY_CHUNKS) * 6 + 5);
    for (int i = 0; i < TINY_CHUNKS; ++i) {
        char c = i == 0 ? 'B' : i == 1 ? 'M' : 'x';
        reply += "1\r\n";
        reply += c;
        reply += "\r\n";
    }
    return reply + "0\r\n\r\n";
}

std::string reply_with(int size, char first, char second) {
    std::string body(size_t(size), 'x');
    body[0] = first;
    body[1] = second;
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(size) + "\r\n\r\n" + body;
}

// The replies of the benchmark's server, by the path of the request.
struct replies {
    std::string small = reply_with(SMALL_BODY, '{', '}');
    std::string image = reply_with(IMAGE_BODY, '\xFF', '\xD8');
    std::string chunks = tiny_chunks_reply();
    const std::string& for_head(const std::string& head) const {
        if (head.compare(0, 12, "GET /chunks/") == 0) return chunks;
        return head.compare(0, 9, "GET /img/") == 0 ? image : small;
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string address(int port, const char* kind, int n) {
    return "http://127.0.0.1:" + std::to_string(port) + kind + std::to_string(n);
}

double time_gets(int port, int count) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        http_result* r = http_get(address(port, "/doc/", i).c_str(), nullptr, 1, 0);
        if (!r->success || r->body_length != SMALL_BODY) {
            fprintf(stderr, "GET %d failed\n", i);
            exit(1);
        }
        http_result_free(r);
    }
    return seconds_since(start);
}

double time_images(int port, int count, const std::string& file) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        char error[IMAGE_ERROR_SIZE];
        std::string url = address(port, "/img/", i) + ".jpg";
        if (fetch_image(url.c_str(), file.c_str(), error, 1, 0) != IMAGE_STORED) {
            fprintf(stderr, "image %d failed\n", i);
            exit(1);
        }
    }
    return seconds_since(start);
}

// One fetch of the tiny-chunk body into memory, then into a file.
double time_tiny_chunks(int port, const std::string& file) {
    auto start = std::chrono::steady_clock::now();
    http_result* r = http_get(address(port, "/chunks/", 0).c_str(), nullptr, 1, 0);
    if (!r->success || r->body_length != TINY_CHUNKS) {
        fprintf(stderr, "tiny chunks failed: %s\n", r->error_message ? r->error_message : "");
        exit(1);
    }
    http_result_free(r);
    char error[IMAGE_ERROR_SIZE];
    std::string url = address(port, "/chunks/", 1) + ".bmp";
    if (fetch_image(url.c_str(), file.c_str(), error, 1, 0) != IMAGE_STORED) {
        fprintf(stderr, "tiny chunks image failed: %s\n", error);
        exit(1);
    }
    return seconds_since(start);
}

// curl in one process over the same addresses, bodies to `output`.
double time_curl(int port, const char* kind, const char* suffix, int count,
                 const std::string& config, const std::string& output) {
    std::ofstream lines(config);
    for (int i = 0; i < count; ++i) {
        lines << "url = \"" << address(port, kind, i) << suffix << "\"\noutput = \"" << output
              << "\"\n";
    }
    lines.close();
    std::string command = "curl -s --config '" + config + "'";
    auto start = std::chrono::steady_clock::now();
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "curl failed\n");
        exit(1);
    }
    return seconds_since(start);
}

void report(const char* what, const paired_result& r) {
    print_paired(what, "ours", "curl", r);
}

}  // namespace

int main(int argc, char** argv) {
    int gets = argc > 1 ? atoi(argv[1]) : 2000;
    int images = argc > 2 ? atoi(argv[2]) : 200;
    socket_pool_init();
    tls_library_start();
    ssl_socket_pool_init();
    const replies answers;
    loopback_server server([&answers](const std::string& head) -> const std::string& {
        return answers.for_head(head);
    });
    char folder[] = "/tmp/bench-http-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    std::string dir = folder;
    std::string image_file = dir + "/image.jpg";

    print_load("at the start");
    const paired_result gets_result = run_paired(
        [&] { return time_gets(server.port(), gets); },
        [&] {
            return time_curl(server.port(), "/doc/", "", gets, dir + "/gets.cfg", "/dev/null");
        });
    const paired_result images_result =
        run_paired([&] { return time_images(server.port(), images, image_file); },
                   [&] {
                       return time_curl(server.port(), "/img/", ".jpg", images, dir + "/images.cfg",
                                        dir + "/curl.jpg");
                   });
    const paired_result chunks_result =
        run_paired([&] { return time_tiny_chunks(server.port(), image_file); },
                   [&] {
                       return time_curl(server.port(), "/chunks/", "", 2, dir + "/chunks.cfg",
                                        dir + "/curl.bmp");
                   });
    printf("%d GETs of %d bytes, %d images of %d bytes; medians of paired rounds\n", gets,
           SMALL_BODY, images, IMAGE_BODY);
    report("http_get, 2 KiB bodies", gets_result);
    report("fetch_image, 300 KiB files", images_result);
    printf("%d one-byte chunks, fetched twice (memory, then file):\n", TINY_CHUNKS);
    report("http_get + fetch_image", chunks_result);
    print_load("at the end");
    std::string cleanup = "rm -rf '" + dir + "'";
    return system(cleanup.c_str()) == 0 ? 0 : 1;
}
