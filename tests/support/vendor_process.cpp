#include "support/vendor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

constexpr int START_WAIT_MS = 10000;
constexpr const char* LISTENING = "listening on ";

// Reads up to the first newline from `fd`, giving up after the start wait.
std::string read_first_line(int fd) {
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, START_WAIT_MS) > 0 && read(fd, &c, 1) == 1) {
        if (c == '\n') break;
        line += c;
    }
    return line;
}

}  // namespace

std::string built_program(const char* relative) {
    const char* dir = getenv("BAOBEI_BINARY_DIR");
    return std::string(dir && *dir ? dir : BAOBEI_BINARY_DIR) + "/" + relative;
}

vendor_process::vendor_process(const std::string& catalogue) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = built_program("service/baobei-vendor");
    const char* argv[] = {program.c_str(), "--catalogue", catalogue.c_str(), "--port", "0",
                          nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                    environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid > 0) {
        std::string line = read_first_line(fds[0]);
        size_t at = line.find(LISTENING);
        if (at != std::string::npos) base = line.substr(at + strlen(LISTENING));
    }
    int out = fds[0];
    drain = std::thread([out] {
        char buffer[4096];
        while (read(out, buffer, sizeof buffer) > 0) {
        }
        close(out);
    });
}

vendor_process::~vendor_process() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (drain.joinable()) drain.join();
}
