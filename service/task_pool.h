// The worker threads of the reference vendor service.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The most worker threads: requests answered at once.
constexpr size_t WORKER_THREADS_MAX = 1024;

// A task queue that starts another worker whenever every worker is busy, up to `max_threads`;
// only past that do requests wait. Workers stay until shutdown, so the count is the peak load,
// never more than `max_threads`.
class growing_pool : public httplib::TaskQueue {
  public:
    explicit growing_pool(size_t max_threads);
    ~growing_pool() override;
    growing_pool(const growing_pool&) = delete;
    growing_pool& operator=(const growing_pool&) = delete;

    void enqueue(std::function<void()> task) override;
    // Runs the queued tasks to the end, then joins every worker.
    void shutdown() override;

  private:
    void work();

    size_t max_threads_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> workers_;
    size_t idle_ = 0;  // workers waiting for a task
    bool stopping_ = false;
};
