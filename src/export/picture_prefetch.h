// Downloads and normalises the pictures of an export ahead of the package worker: a bounded pool
// of connections fetches them in the order they were added, a pool sized to the cores normalises
// the main ones, and the worker takes each outcome when it reaches the picture in list order, so
// that what it logs and stores is what a one-at-a-time run would. Pause holds both pools before
// their next piece of work; a stop lets the pieces in hand end and starts no other.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/picture_work.h"

class export_control;

class picture_prefetch {
  public:
    // Starts `connections` downloading and `normalisers` normalising threads (fewer when the
    // system refuses some: work no thread takes is done by the worker when it takes it). No more
    // than `normalisers` pictures are normalised at once, the worker's included. The threads
    // obey `control`, which outlives this.
    picture_prefetch(export_control& control, int connections, int normalisers);
    // finish().
    ~picture_prefetch();
    picture_prefetch(const picture_prefetch&) = delete;
    picture_prefetch& operator=(const picture_prefetch&) = delete;

    // The worker's side; one thread only.
    // Queues the download of an image that was not added before.
    void add(image_work work);
    bool has(image_kind kind, const std::string& address) const;
    // Images added and not yet taken.
    int pending() const;
    // The outcome of an added image, once done; the stages no thread has started yet are done on
    // the calling thread, which waits for those that one has. Null when it was never added.
    std::unique_ptr<image_work> take(image_kind kind, const std::string& address);
    // Lets the stages in hand end, ends the threads and deletes the files of the images that
    // were never taken. Nothing is written after it returns. Safe to call again.
    void finish();

  private:
    enum class stage { queued, fetching, fetched, normalising, done };
    struct entry {
        image_work work;
        stage state = stage::queued;
        uint64_t order = 0;  // place in the list
    };
    using queue = std::map<uint64_t, entry*>;
    struct pool_start {
        picture_prefetch* self;
        bool fetching;
    };

    static void* thread_main(void* start);
    void serve(bool fetching);
    // Takes `e` off its queue and runs its fetch or normalisation outside the lock.
    void run_stage(std::unique_lock<std::mutex>& lock, entry* e, bool fetching);
    // After a fetch: queued for normalisation, or done.
    void fetched(entry* e);
    // After a normalisation: done, and its slot free.
    void normalised(entry* e);
    // The number started.
    int start_threads(int count, bool fetching);

    export_control& control_;
    mutable std::mutex lock_;
    std::condition_variable fetch_ready_, normalise_ready_, stage_done_;
    std::unordered_map<std::string, std::unique_ptr<entry>> entries_;  // not yet taken
    queue fetch_queue_, normalise_queue_;
    uint64_t next_order_ = 0;
    // Normalisations at once, on any thread, at most: each holds a decoded picture.
    const int normalise_slots_;
    int normalising_ = 0;
    int normaliser_threads_ = 0;
    bool closing_ = false;
    std::atomic<bool> released_{false};  // lets threads held at the pause gate go
    std::vector<pthread_t> threads_;
    std::vector<std::unique_ptr<pool_start>> starts_;
    std::unique_ptr<image_library_one_thread> one_thread_;
};
