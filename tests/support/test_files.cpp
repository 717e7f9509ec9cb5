#include "support/test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/bounded_wait.h"

std::string file_bytes(const std::string& path) {
    // Through a stream copy, which leaves the text empty (not throwing) for a folder.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void put_file_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int with_file_size_limit(rlim_t limit, const std::function<int()>& body) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(100);
        _exit(body());
    }
    const int status = wait_child(child, "the writing under a file size limit", TEST_WAIT_MS);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}
