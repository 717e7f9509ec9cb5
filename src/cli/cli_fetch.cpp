// baobei-cli fetch and fetch-image: the HTTP client and the image fetcher on their own, with
// the settings read but no startup exchange and no cache, so they work against any server.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "cli/cli_commands.h"
#include "common/settings.h"
#include "net/http.h"
#include "net/image_fetcher.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "util/gbk.h"

namespace {

void report_setting(const char* utf8_line) {
    fprintf(stderr, "%s\n", utf8_line);
}

// Reads the settings before applying them, so the sockets and TLS set up afterwards start with the
// file's values in force.
void start_network() {
    (void)settings_load(report_setting);  // problems are reported; defaults stay
    apply_network_settings();
    socket_pool_init();
    tls_library_start();
    ssl_socket_pool_init();
}

struct fetch_options {
    const char* cookie = nullptr;
    int keep_alive = 1;
    int no_redirect = 0;
    const char* url = nullptr;
};

// 1 parsed; 0 usage error (reported).
int parse_fetch_options(int argc, char** argv, fetch_options* out) {
    // Starts at 1 because main passes the subcommand's own name as argv[0].
    for (int i = 1; i < argc; ++i) {
        // A trailing --cookie with no text after it fails this test and ends in the usage error.
        if (strcmp(argv[i], "--cookie") == 0 && i + 1 < argc) {
            out->cookie = argv[++i];
        } else if (strcmp(argv[i], "--no-keep-alive") == 0) {
            out->keep_alive = 0;
        } else if (strcmp(argv[i], "--no-redirect") == 0) {
            out->no_redirect = 1;
        } else if (!out->url && argv[i][0] != '-') {
            out->url = argv[i];
        } else {
            // Dropping an address already accepted lets the single test after the loop cover an
            // unknown option, a second address and a missing address alike.
            out->url = nullptr;
            break;
        }
    }
    if (out->url) return 1;
    fprintf(stderr,
            "usage: baobei-cli fetch [--cookie TEXT] [--no-keep-alive] [--no-redirect] URL\n");
    return 0;
}

}  // namespace

int cli_fetch(int argc, char** argv) {
    fetch_options options;
    if (!parse_fetch_options(argc, argv, &options)) return 2;
    start_network();
    http_result* result =
        http_get(options.url, options.cookie, options.keep_alive, options.no_redirect);
    int status = 0;
    if (result->success) {
        size_t length = size_t(result->body_length);
        // Writes by length, so a body holding NUL bytes comes out whole. The flush is checked too,
        // since a full disk may show up only when buffered bytes leave the process.
        if (fwrite(result->body, 1, length, stdout) != length || fflush(stdout) != 0) status = 1;
    } else {
        std::string message = utf8_from_gbk(result->error_message);
        fprintf(stderr, "kind %d: %s\n", result->error_kind, message.c_str());
        status = 1;
    }
    // Freed only now, because the body and the error message are both read from the result above.
    http_result_free(result);
    return status;
}

int cli_fetch_image(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: baobei-cli fetch-image URL FILE\n");
        return 2;
    }
    start_network();
    char error[IMAGE_ERROR_SIZE] = {0};
    int result = fetch_image(argv[1], argv[2], error, 1, 0);
    // The numeric result goes to standard output on failure as well, so a script can read it there
    // while the message stays on standard error.
    printf("%d\n", result);
    if (result == IMAGE_STORED) return 0;
    fprintf(stderr, "%s\n", utf8_from_gbk(error).c_str());
    return 1;
}
