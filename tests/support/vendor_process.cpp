/*
 * Forks the service with its standard output on a pipe, takes the base address from its first
 * line, then leaves the pipe to a thread that discards the rest. The thread ends when the pipe's
 * last write end closes, which ties shutdown to the end of the child.
 */
#include "support/vendor_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int START_WAIT_MS = 10000;
constexpr const char* LISTENING = "listening on ";

// Reads up to the first newline from `fd`, giving up after the start wait.
std::string read_first_line(int fd) {
    std::string line;
    char c;
    pollfd p{fd, POLLIN, 0};
    // Reading a byte at a time leaves everything after the newline in the pipe. On a time-out or
    // end of output the text so far is returned.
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
    std::string program = built_program("service/baobei-vendor");
    pid = fork();
    if (pid == 0) {
        // The service must not outlive a crashed test, nor hold the test's own output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The copy made by dup2 does not inherit close-on-exec, so standard output survives the
        // exec.
        dup2(fds[1], STDOUT_FILENO);
        close_range(3, ~0U, 0);
        execl(program.c_str(), program.c_str(), "--catalogue", catalogue.c_str(), "--port", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and the drain thread would never see
    // the end of the output.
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
    // Joining before the child has ended could block forever.
    if (drain.joinable()) drain.join();
}
