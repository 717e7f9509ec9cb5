// The reference vendor service as a process of a benchmark: build/service/baobei-vendor on the
// demo catalogue (or another), on any free port.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// Starts the service; its address ("http://127.0.0.1:PORT") in `base`. The process id, or -1
// when it did not start.
inline pid_t start_vendor_process(std::string* base,
                                  const std::string& catalogue = std::string(BAOBEI_SOURCE_DIR) +
                                                                 "/demo/catalogue") {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string program = std::string(BAOBEI_BINARY_DIR) + "/service/baobei-vendor";
        execl(program.c_str(), program.c_str(), "--catalogue", catalogue.c_str(), "--port", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on ";
    if (pid < 0 || line.compare(0, prefix.size(), prefix) != 0) return -1;
    *base = line.substr(prefix.size());
    return pid;
}

inline void stop_vendor_process(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
