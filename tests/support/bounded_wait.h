// The waits of the tests, each with a bound of its own: a fault that holds something up (a stop
// that never comes, a page that never loads) fails its test with what it waited for, instead of
// holding the suite until ctest's time-out.
#pragma once

#include <sys/types.h>

#include <functional>
#include <future>
#include <string>

// How long a test waits for one thing in its own process: far above what a passing wait takes
// on a busy machine or under the sanitizers, far below ctest's 300 seconds.
inline constexpr int TEST_WAIT_MS = 30000;
// How long a program a test starts (baobei-cli, a shell command) may run.
inline constexpr int TEST_PROGRAM_MS = 120000;

// Polls `done` every millisecond until it holds: true. After `ms`, false, with a failure of the
// test saying that it gave up waiting for `what`.
[[nodiscard]] bool wait_until(const std::function<bool()>& done, const std::string& what,
                              int ms = TEST_WAIT_MS);

// For a wait that cannot be given up while what it waits for may still come (a thread to join,
// a worker that uses the test's objects): runs `wait` and, when it has not returned within
// `ms`, ends the test program at once with a failure naming `what`.
void within(const std::string& what, const std::function<void()>& wait, int ms = TEST_WAIT_MS);
// The same for a future.
void await(std::future<void>& future, const std::string& what, int ms = TEST_WAIT_MS);

// Waits for the child process `pid` to end; after `ms` it is killed, the test fails naming
// `what`, and -1 is returned. Otherwise the status as waitpid gives it.
int wait_child(pid_t pid, const std::string& what, int ms = TEST_PROGRAM_MS);

// A shell command line bounded in time: "timeout" kills it after TEST_PROGRAM_MS.
std::string bounded_command(const std::string& command);
// After system() ran a bounded_command: whether it was killed for running too long (then the
// test fails, naming `what`).
bool ran_too_long(int system_status, const std::string& what);
