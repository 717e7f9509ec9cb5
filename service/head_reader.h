// Reading request heads for the reference vendor service on one thread for every connection, so
// that a client that sends its head slowly, or never ends it, holds no worker: only a head that
// has arrived whole, within HEAD_MAX_BYTES and the head time-out, is handed on.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The most bytes of a request head, request line included.
constexpr size_t HEAD_MAX_BYTES = 8192;
// The longest a request head may take to arrive, from the connection (or, on a kept-alive
// connection, from its first byte).
constexpr int HEAD_TIMEOUT_MS = 10000;

// The limits the reader works with (the time-outs can be set on the command line).
struct head_limits {
    size_t max_bytes = HEAD_MAX_BYTES;
    int timeout_ms = HEAD_TIMEOUT_MS;
    int keep_alive_ms = 5000;  // the longest a kept-alive connection waits for its next request
};

class head_reader {
  public:
    // Called on the reader's thread with a connection whose head has arrived: `bytes` holds the
    // head and whatever followed it; `requests_left` as given to add. Takes the connection.
    using head_handler = std::function<void(int fd, std::string bytes, size_t requests_left)>;

    head_reader(head_limits limits, head_handler on_head);
    // Stops the thread and closes every connection still waiting.
    ~head_reader();
    head_reader(const head_reader&) = delete;
    head_reader& operator=(const head_reader&) = delete;

    // Takes `fd` until its next head has arrived. `bytes`: what was read of it already (left over
    // from the request before). `kept_alive`: the connection has been answered before, and waits
    // keep_alive_ms for its next request before the head time-out starts. Any thread.
    void add(int fd, std::string bytes, size_t requests_left, bool kept_alive);

  private:
    struct waiting {
        int fd;
        std::string bytes;
        size_t requests_left;
        bool idle;  // no byte of this head yet
        long long deadline_ms;
        size_t scanned = 0;  // bytes looked through for the head's end
    };

    void run();
    void take_new(long long now);
    // Reads what `w` has to give; false when it is done with (handed on or closed).
    bool read_from(waiting& w, long long now);
    // Hands `w` on when its head has come, refuses it when it cannot; false while it waits.
    bool head_complete(waiting& w);

    head_limits limits_;
    head_handler on_head_;
    int wake_[2] = {-1, -1};  // a pipe that ends the reader's wait for new connections
    std::mutex lock_;
    std::vector<waiting> arrivals_;  // under lock_
    bool stopping_ = false;          // under lock_
    std::vector<waiting> waiting_;   // the reader thread's own
    std::thread thread_;
};

// Answers `status` with a short text and closes `fd`, without reading anything more from it.
void refuse_and_close(int fd, int status, const char* reason, const char* extra_header = "");
