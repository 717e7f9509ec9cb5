/*
 * Puts an upper bound on the waits of tests. wait_until and wait_child poll against a steady clock
 * and return with a test failure, while within and await end the whole process through
 * end_program. For shell commands the bound lies in the timeout program: bounded_command builds
 * the line and ran_too_long reads the status it leaves.
 */
#include "support/bounded_wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// The exit status of "timeout" for a command it had to stop.
constexpr int TIMEOUT_STATUS = 124;
// The grace "timeout" gives a command between its TERM and its KILL.
constexpr int TIMEOUT_GRACE_S = 5;

using clock_type = std::chrono::steady_clock;

void end_program(const std::string& what, int ms) {
    fprintf(stderr, "\n[  FAILED  ] still waiting for %s after %d ms: the test program ends here\n",
            what.c_str(), ms);
    // _exit does not flush stdio buffers, so the output so far is written out here.
    fflush(nullptr);
    // Runs no destructors or exit handlers, which could hang on the very thing that is stuck.
    _exit(1);
}

}  // namespace

bool wait_until(const std::function<bool()>& done, const std::string& what, int ms) {
    const auto end = clock_type::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so it is tried at least once even with ms at 0.
    while (!done()) {
        if (clock_type::now() >= end) {
            ADD_FAILURE() << "gave up waiting for " << what << " after " << ms << " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void within(const std::string& what, const std::function<void()>& wait, int ms) {
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a wait that returned before the watchdog got here, when the
        // notification has already passed.
        if (!changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return returned; }))
            end_program(what, ms);
    });
    wait();
    {
        std::lock_guard<std::mutex> hold(lock);
        returned = true;
    }
    changed.notify_all();
    watchdog.join();
}

void await(std::future<void>& future, const std::string& what, int ms) {
    if (future.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
        end_program(what, ms);
    // Rethrows in the test an exception the task ended with.
    future.get();
}

int wait_child(pid_t pid, const std::string& what, int ms) {
    const auto end = clock_type::now() + std::chrono::milliseconds(ms);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child still runs; only then does the loop go on.
        if (done == pid || done < 0) return status;
        if (clock_type::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie stays behind.
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "gave up waiting for " << what << " after " << ms << " ms (killed)";
    return -1;
}

std::string bounded_command(const std::string& command) {
    std::string quoted;
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes it'\''s.
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // Without --foreground, timeout signals the command's whole process group.
    return "timeout -k " + std::to_string(TIMEOUT_GRACE_S) + " " +
           std::to_string(TEST_PROGRAM_MS / 1000) + " sh -c '" + quoted + "'";
}

bool ran_too_long(int system_status, const std::string& what) {
    if (!WIFEXITED(system_status) || WEXITSTATUS(system_status) != TIMEOUT_STATUS) return false;
    ADD_FAILURE() << what << " did not end within " << TEST_PROGRAM_MS << " ms (killed)";
    return true;
}
