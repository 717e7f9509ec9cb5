/*
 * Sizes the memory budget that picture shrinks share and the number of threads that fit in it.
 * picture_pool_start turns the setting and the machine's memory into a capacity, stores it in the
 * one process-wide budget and records each thread's part. A picture_share then draws on that
 * budget, and its destructor compares its bytes with the part. Until a pool is started, the part
 * is the whole capacity.
 */
#include "picture/picture_memory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "util/memory_reuse.h"

namespace {

constexpr uint64_t MB = 1024 * 1024;

// A negative file size counts as 0. At 9 bytes per pixel, 2,560,000 pixels and a 1,000,000 byte
// file give 23,040,000 + 3,000,000 = 26,040,000.
uint64_t pixel_bytes(double pixels, uint64_t per_pixel, long file_bytes) {
    const double bytes = pixels * static_cast<double>(per_pixel) +
                         static_cast<double>(std::max(file_bytes, 0L)) * FILE_COPIES;
    return static_cast<uint64_t>(std::max(bytes, 0.0));
}

// 0 means no pool has been started; atomic because threads may read it during a start.
std::atomic<uint64_t> g_thread_part{0};

}  // namespace

uint64_t shortcut_shrink_bytes(double pixels, long file_bytes) {
    return pixel_bytes(pixels, SHORTCUT_BYTES_PER_PIXEL, file_bytes);
}

uint64_t library_shrink_bytes(double pixels, long file_bytes) {
    return pixel_bytes(pixels, LIBRARY_BYTES_PER_PIXEL, file_bytes);
}

long machine_memory_mb() {
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<long>(static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) / MB);
}

long picture_memory_default_mb(long machine_mb) {
    // 8192 MB gives 2048, cut to 512; 0 gives 1.
    return std::clamp(machine_mb / PICTURE_MEMORY_MACHINE_SHARE, 1L, PICTURE_MEMORY_DEFAULT_MAX_MB);
}

long picture_memory_mb(int setting_mb, long machine_mb) {
    return setting_mb > 0 ? setting_mb : picture_memory_default_mb(machine_mb);
}

int picture_threads(long budget_mb, unsigned cores) {
    // 512 MB fits 16 threads, so 8 cores give 8; 20 MB divides to 0 and is raised to 1.
    const long fit = std::max(budget_mb / PICTURE_SHRINK_NOMINAL_MB, 1L);
    return static_cast<int>(std::min(fit, static_cast<long>(std::max(cores, 1u))));
}

memory_budget& picture_memory() {
    static memory_budget budget(
        static_cast<uint64_t>(picture_memory_default_mb(machine_memory_mb())) * MB);
    return budget;
}

uint64_t picture_thread_part() {
    const uint64_t part = g_thread_part.load();
    return part ? part : picture_memory().capacity();
}

int picture_pool_start(int setting_mb) {
    const long budget_mb = picture_memory_mb(setting_mb, machine_memory_mb());
    const int threads = picture_threads(budget_mb, std::thread::hardware_concurrency());
    const uint64_t capacity = static_cast<uint64_t>(budget_mb) * MB;
    picture_memory().set_capacity(capacity);
    g_thread_part = capacity / static_cast<uint64_t>(threads);
    return threads;
}

picture_share::picture_share(uint64_t bytes) : share_(picture_memory(), bytes) {}

picture_share::~picture_share() {
    // share_ is destroyed after this body, so the memory goes back while the share is still held.
    if (share_.bytes() > picture_thread_part()) give_back_freed_memory();
}
