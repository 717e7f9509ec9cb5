#include "export/picture_prefetch.h"

#include <unistd.h>

#include <chrono>

#include "export/export_control.h"

namespace {

// How often a worker waiting for a picture looks at the export's state again.
constexpr int TAKE_RECHECK_MS = 20;

std::string key_of(image_kind kind, const std::string& address) {
    return (kind == image_kind::main ? "m" : "d") + address;
}

}  // namespace

picture_prefetch::picture_prefetch(export_control& control, int connections, int normalisers)
    : control_(control),
      normalise_slots_(normalisers > 0 ? normalisers : 1),
      one_thread_(std::make_unique<image_library_one_thread>()) {
    start_threads(connections, true);
    normaliser_threads_ = start_threads(normalisers, false);
}

picture_prefetch::~picture_prefetch() {
    finish();
}

int picture_prefetch::start_threads(int count, bool fetching) {
    for (int i = 0; i < count; i++) {
        starts_.push_back(std::make_unique<pool_start>(pool_start{this, fetching}));
        pthread_t thread;
        if (pthread_create(&thread, nullptr, thread_main, starts_.back().get()) != 0) return i;
        threads_.push_back(thread);
    }
    return count;
}

void* picture_prefetch::thread_main(void* start) {
    const pool_start* s = static_cast<const pool_start*>(start);
    s->self->serve(s->fetching);
    return nullptr;
}

void picture_prefetch::serve(bool fetching) {
    queue& waiting = fetching ? fetch_queue_ : normalise_queue_;
    std::condition_variable& ready = fetching ? fetch_ready_ : normalise_ready_;
    // A normalisation may start only in a free slot (the worker takes slots too).
    auto may_start = [&] {
        return !waiting.empty() && control_.state() != export_state::stopping &&
               (fetching || normalising_ < normalise_slots_);
    };
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        ready.wait(lock, [&] { return closing_ || may_start(); });
        if (closing_) return;
        // Held (paused, or the stop question open): wait before the next piece of work, not
        // while holding the lock.
        lock.unlock();
        control_.hold_pool(released_);
        lock.lock();
        if (closing_) return;
        if (!may_start()) continue;
        run_stage(lock, waiting.begin()->second, fetching);  // the earliest in the list first
    }
}

void picture_prefetch::run_stage(std::unique_lock<std::mutex>& lock, entry* e, bool fetching) {
    (fetching ? fetch_queue_ : normalise_queue_).erase(e->order);
    e->state = fetching ? stage::fetching : stage::normalising;
    if (!fetching) normalising_++;
    lock.unlock();
    if (fetching)
        fetch_stage(e->work);
    else
        normalise_stage(e->work);
    lock.lock();
    // The worker may own the entry by now; it waits for this change before touching it.
    if (fetching)
        fetched(e);
    else
        normalised(e);
    stage_done_.notify_all();
}

void picture_prefetch::fetched(entry* e) {
    if (!needs_normalising(e->work)) {
        e->state = stage::done;
        return;
    }
    e->state = stage::fetched;
    normalise_queue_[e->order] = e;
    normalise_ready_.notify_one();
}

void picture_prefetch::normalised(entry* e) {
    e->state = stage::done;
    normalising_--;
    normalise_ready_.notify_one();
}

void picture_prefetch::add(image_work work) {
    std::lock_guard<std::mutex> lock(lock_);
    std::string key = key_of(work.kind, work.address);
    auto e = std::make_unique<entry>();
    e->work = std::move(work);
    e->order = next_order_++;
    fetch_queue_[e->order] = e.get();
    entries_[std::move(key)] = std::move(e);
    fetch_ready_.notify_one();
}

bool picture_prefetch::has(image_kind kind, const std::string& address) const {
    std::lock_guard<std::mutex> lock(lock_);
    return entries_.count(key_of(kind, address)) > 0;
}

int picture_prefetch::pending() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(entries_.size());
}

std::unique_ptr<image_work> picture_prefetch::take(image_kind kind, const std::string& address) {
    std::unique_lock<std::mutex> lock(lock_);
    auto found = entries_.find(key_of(kind, address));
    if (found == entries_.end()) return nullptr;
    std::unique_ptr<entry> e = std::move(found->second);
    entries_.erase(found);
    for (;;) {
        if (e->state == stage::done) return std::make_unique<image_work>(std::move(e->work));
        // No thread has started it: the worker fetches it now rather than wait its turn. It
        // normalises only when no normalising thread will (none started, or a paused or stopping
        // export, where they take no new work): each thread that normalises keeps the memory of
        // a decoded picture afterwards.
        const bool fetch = e->state == stage::queued;
        const bool normalise =
            e->state == stage::fetched && normalising_ < normalise_slots_ &&
            (normaliser_threads_ == 0 || control_.state() != export_state::running);
        if (fetch || normalise) {
            run_stage(lock, e.get(), fetch);
            continue;
        }
        // A pause does not wake it: it looks again now and then, to normalise the picture in
        // hand itself once the normalising threads are held.
        stage_done_.wait_for(lock, std::chrono::milliseconds(TAKE_RECHECK_MS));
    }
}

void picture_prefetch::finish() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        closing_ = true;
    }
    released_ = true;
    control_.open_gate();
    fetch_ready_.notify_all();
    normalise_ready_.notify_all();
    for (pthread_t thread : threads_) pthread_join(thread, nullptr);
    threads_.clear();
    starts_.clear();
    // What was fetched ahead and never reached is not part of the package; the files it would
    // have replaced stay as they were.
    for (const auto& [key, e] : entries_) {
        if (e->state != stage::queued && !e->work.part.empty()) unlink(e->work.part.c_str());
    }
    entries_.clear();
    fetch_queue_.clear();
    normalise_queue_.clear();
    one_thread_.reset();
}
