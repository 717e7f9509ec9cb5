/*
 * Runs queued tasks on threads that are started on demand. enqueue and work share the queue and
 * the idle count under one lock, and a task itself runs outside it.
 */
#include "task_pool.h"

growing_pool::growing_pool(size_t max_threads) : max_threads_(max_threads > 0 ? max_threads : 1) {}

growing_pool::~growing_pool() {
    shutdown();
}

void growing_pool::enqueue(std::function<void()> task) {
    std::lock_guard<std::mutex> hold(lock_);
    // A woken worker counts as idle until it takes its task. With one idle worker, a first task
    // gives 1 > 1 and wakes it; a second right after gives 2 > 1 and starts another thread.
    tasks_.push_back(std::move(task));
    // No new worker once stopping: shutdown is joining the list.
    if (!stopping_ && tasks_.size() > idle_ && workers_.size() < max_threads_) {
        workers_.emplace_back(&growing_pool::work, this);
    } else {
        ready_.notify_one();
    }
}

void growing_pool::shutdown() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

void growing_pool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> hold(lock_);
            idle_++;
            ready_.wait(hold, [this] { return !tasks_.empty() || stopping_; });
            idle_--;
            // Reached with an empty queue only when stopping, so queued tasks are run before a
            // worker leaves.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
