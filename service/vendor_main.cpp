// baobei-vendor: the reference vendor service on 127.0.0.1.
//   baobei-vendor --catalogue DIR [--port N]
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue.h"
#include "routes.h"

namespace {

int usage() {
    fprintf(stderr, "usage: baobei-vendor --catalogue DIR [--port N]\n");
    return 2;
}

// Reads the options; 0 on a bad command line.
int parse_options(int argc, char** argv, std::string* dir, int* port) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--catalogue") == 0 && i + 1 < argc) {
            *dir = argv[++i];
        } else if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long value = strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 65535) return 0;
            *port = static_cast<int>(value);
        } else {
            return 0;
        }
    }
    while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
    return dir->empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    catalogue cat;
    int port = 0;
    if (!parse_options(argc, argv, &cat.dir, &port)) return usage();

    httplib::Server server;
    // Only SO_REUSEADDR: with the library's default SO_REUSEPORT a second service would share a
    // busy port silently instead of failing.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        fprintf(stderr, "baobei-vendor: cannot listen on 127.0.0.1\n");
        return 1;
    }
    cat.base = "http://127.0.0.1:" + std::to_string(port);
    install_routes(server, cat);
    printf("listening on %s\n", cat.base.c_str());
    fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
