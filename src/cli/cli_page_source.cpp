/*
 * Keeps one child browser program and talks to it over two pipes: a request line goes to its
 * standard input and an answer comes back from its standard output. A visit starts the child if
 * pid_ is negative, writes the request, then reads until page_visit_reader has a whole answer or
 * the deadline passes. A failed exchange stops the child, so the next visit begins with new pipes
 * and an empty pending_. While pid_ is -1 there is no child and no open pipe end.
 */
#include "cli/cli_page_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acquire/page_visit_wire.h"
#include "cli/cli_harvest.h"
#include "common/settings.h"

extern char** environ;

namespace {

constexpr size_t READ_CHUNK = 64 * 1024;
constexpr int END_POLL_MS = 50;

// The steady clock keeps deadlines right when the system time is changed.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

page_visit failed(const std::string& address, const std::string& why) {
    page_visit visit;
    visit.address = address;
    visit.error = why;
    return visit;
}

// Writes all of `bytes`; false when the program's input is gone.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the rest is offered again from `done`.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

cli_page_source::~cli_page_source() {
    stop(false);
}

int cli_page_source::start(int timeout_ms, std::string* error) {
    int in[2], out[2];
    // With O_CLOEXEC the child keeps only the two ends duplicated below. If it inherited the
    // writing end of its own input, it would never see that input close, which is how stop asks it
    // to end.
    if (pipe2(in, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + strerror(errno);
        return 0;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + strerror(errno);
        close(in[0]);
        close(in[1]);
        return 0;
    }
    // A program that ends early must not end this one with SIGPIPE; it gets the default back.
    signal(SIGPIPE, SIG_IGN);
    // The three strings are named locals because `arguments` holds bare pointers into them until
    // posix_spawn returns.
    const std::string program = browser_harvest_program();
    const std::string timeout = std::to_string(timeout_ms);
    const std::string prefix = settings().SECURITY_PAGE_PREFIX;
    std::vector<char*> arguments = {const_cast<char*>(program.c_str()),
                                    const_cast<char*>("--pages"),
                                    const_cast<char*>("--timeout-ms"),
                                    const_cast<char*>(timeout.c_str()),
                                    const_cast<char*>("--security-prefix"),
                                    const_cast<char*>(prefix.c_str()),
                                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE must be listed here to be reset in
    // the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    fflush(nullptr);
    const int rc =
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed here too; holding out[1] open would keep read from reporting the
    // end of output when the child dies.
    close(in[0]);
    close(out[1]);
    // posix_spawn returns the error number instead of setting errno, and leaves pid_ unspecified
    // on failure, hence the reset.
    if (rc != 0) {
        pid_ = -1;
        close(in[1]);
        close(out[0]);
        *error = program + ": " + strerror(rc);
        return 0;
    }
    to_program_ = in[1];
    from_program_ = out[0];
    pending_.clear();
    return 1;
}

void cli_page_source::stop(bool kill_now) {
    if (pid_ < 0) return;
    close(to_program_);
    close(from_program_);
    to_program_ = from_program_ = -1;
    if (kill_now) kill(pid_, SIGKILL);
    // Its input closed, the program ends after the page in hand; one that does not is killed.
    const long long give_up = now_ms() + PAGE_PROGRAM_END_MS;
    int status = 0;
    // Checks every END_POLL_MS whether the child has ended. After SIGKILL the wait is a blocking
    // one, so that the child is reaped and leaves no zombie.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (now_ms() >= give_up) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, &status, 0);
            break;
        }
        // With no descriptors, poll is just a sleep.
        poll(nullptr, 0, END_POLL_MS);
    }
    pid_ = -1;
}

int cli_page_source::read_answer(page_visit* out, long long deadline_ms, std::string* error) {
    page_visit_reader reader;
    std::vector<char> chunk(READ_CHUNK);
    for (;;) {
        if (!pending_.empty()) {
            // Bytes that feed does not take stay in pending_ for the next round or the next
            // answer.
            const size_t used = reader.feed(pending_);
            pending_.erase(0, used);
        }
        if (reader.failed()) {
            *error = reader.error();
            return 0;
        }
        if (reader.done()) {
            *out = std::move(reader.visit());
            return 1;
        }
        // Tested after the reader, so an answer already complete is accepted even if its time has
        // just run out.
        const long long left = deadline_ms - now_ms();
        if (left <= 0) {
            *error = "浏览器程序没有按时回答";
            return 0;
        }
        pollfd ready{from_program_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        // A time-out returns to the deadline test above, which sets the error.
        if (polled <= 0) continue;
        const ssize_t n = read(from_program_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = "浏览器程序已结束";
            return 0;
        }
        pending_.append(chunk.data(), static_cast<size_t>(n));
    }
}

page_visit cli_page_source::visit(const std::string& id, const std::string& address,
                                  int timeout_ms) {
    std::string error;
    if (pid_ < 0 && !start(timeout_ms, &error)) return failed(address, error);
    if (!write_all(to_program_, page_request_line(id, address))) {
        stop(true);
        return failed(address, "浏览器程序已结束");
    }
    page_visit answer;
    // With a page time-out of 30000 ms the answer may take 90000 ms, as the margin is added.
    if (!read_answer(&answer, now_ms() + timeout_ms + PAGE_PROGRAM_MARGIN_MS, &error)) {
        // A program that broke its answer or went quiet is not asked again: the next visit
        // starts a new one.
        stop(true);
        return failed(address, error);
    }
    if (answer.result == page_visit::end::user_needed)
        fprintf(stderr, "%s\n", page_user_needed_line(answer.address).c_str());
    return answer;
}
