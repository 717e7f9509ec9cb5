// baobei-vendor: the reference vendor service on 127.0.0.1.
//   baobei-vendor --catalogue DIR [--port N] [--delay-ms N] [--head-timeout-ms N] [--workers N]
#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "catalogue.h"
#include "routes.h"
#include "task_pool.h"
#include "vendor_server.h"

namespace {

constexpr long PORT_MAX = 65535;
constexpr long DELAY_MS_MAX = 60000;
// A connection that sends nothing, or stops half-way, frees its worker after this long.
constexpr time_t KEEP_ALIVE_TIMEOUT_S = 5;
constexpr time_t READ_TIMEOUT_S = 5;
constexpr time_t WRITE_TIMEOUT_S = 5;
constexpr long HEAD_TIMEOUT_MS_MAX = 600000;
// Threads that take accepted connections over to the head reader: a moment's work each.
constexpr size_t HAND_OVER_THREADS = 2;
// Open files wanted, so hundreds of connections do not run into a low default limit.
constexpr rlim_t OPEN_FILES_WANTED = 8192;

struct options {
    std::string dir;
    int port = 0;
    int delay_ms = 0;  // held before every answer
    int head_timeout_ms = HEAD_TIMEOUT_MS;
    int workers = static_cast<int>(WORKER_THREADS_MAX);
};

int usage() {
    fprintf(stderr,
            "usage: baobei-vendor --catalogue DIR [--port N] [--delay-ms N] "
            "[--head-timeout-ms N] [--workers N]\n");
    return 2;
}

// Reads a number of decimal digits only, 0 to `max`; 0 when it is anything else.
int parse_number(const char* text, long max, int* out) {
    long value = 0;
    if (*text == '\0') return 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        if (value > max) return 0;
    }
    *out = static_cast<int>(value);
    return 1;
}

// Reads the options; 0 on a bad command line.
int parse_options(int argc, char** argv, options* out) {
    for (int i = 1; i < argc; i++) {
        bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--catalogue") == 0 && has_value) {
            out->dir = argv[++i];
        } else if (strcmp(argv[i], "--port") == 0 && has_value) {
            if (!parse_number(argv[++i], PORT_MAX, &out->port)) return 0;
        } else if (strcmp(argv[i], "--delay-ms") == 0 && has_value) {
            if (!parse_number(argv[++i], DELAY_MS_MAX, &out->delay_ms)) return 0;
        } else if (strcmp(argv[i], "--head-timeout-ms") == 0 && has_value) {
            if (!parse_number(argv[++i], HEAD_TIMEOUT_MS_MAX, &out->head_timeout_ms) ||
                out->head_timeout_ms == 0)
                return 0;
        } else if (strcmp(argv[i], "--workers") == 0 && has_value) {
            if (!parse_number(argv[++i], WORKER_THREADS_MAX, &out->workers) || out->workers == 0)
                return 0;
        } else {
            return 0;
        }
    }
    while (out->dir.size() > 1 && out->dir.back() == '/') out->dir.pop_back();
    return out->dir.empty() ? 0 : 1;
}

// Raises the soft limit of open files towards OPEN_FILES_WANTED, as far as the hard limit allows.
void raise_open_files_limit() {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= OPEN_FILES_WANTED) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > OPEN_FILES_WANTED
                         ? OPEN_FILES_WANTED
                         : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void configure(httplib::Server& server, int delay_ms) {
    server.new_task_queue = [] { return new growing_pool(HAND_OVER_THREADS); };
    server.set_keep_alive_timeout(KEEP_ALIVE_TIMEOUT_S);
    server.set_read_timeout(READ_TIMEOUT_S, 0);
    server.set_write_timeout(WRITE_TIMEOUT_S, 0);
    // Only SO_REUSEADDR: with the library's default SO_REUSEPORT a second service would share a
    // busy port silently instead of failing.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Runs after every handler, just before the answer goes out: a stand-in for a distant server.
    if (delay_ms > 0) {
        server.set_post_routing_handler([delay_ms](const httplib::Request&, httplib::Response&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    options opt;
    if (!parse_options(argc, argv, &opt)) return usage();
    raise_open_files_limit();
    // A client that leaves while its answer is written must not end the service.
    signal(SIGPIPE, SIG_IGN);

    catalogue cat;
    cat.dir = opt.dir;
    head_limits limits;
    limits.timeout_ms = opt.head_timeout_ms;
    limits.keep_alive_ms = static_cast<int>(KEEP_ALIVE_TIMEOUT_S * 1000);
    vendor_server server(limits, static_cast<size_t>(opt.workers));
    configure(server, opt.delay_ms);
    int port = opt.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0 || !server.widen_backlog()) {
        fprintf(stderr, "baobei-vendor: cannot listen on 127.0.0.1\n");
        return 1;
    }
    cat.base = "http://127.0.0.1:" + std::to_string(port);
    install_routes(server, cat);
    printf("listening on %s\n", cat.base.c_str());
    fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
