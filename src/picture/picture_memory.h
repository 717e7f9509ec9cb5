// The memory pictures may take while they are shrunk, and how many are shrunk at once.
//
// The budget (PICTURE_MEMORY_MB, by default a quarter of the machine's memory up to
// PICTURE_MEMORY_DEFAULT_MAX_MB) bounds two things: the pictures in hand, each of which takes a
// share of it for what its route needs before it is decoded (normalise_image.h), and what the
// threads keep afterwards, since the C library keeps each thread's freed memory for its next
// picture (util/memory_reuse.h): as many threads as PICTURE_SHRINK_NOMINAL_MB fits, within the
// cores, and a thread that took more than its part gives the rest back after its picture.
#pragma once

#include <cstdint>

#include "util/memory_budget.h"

// The part of the machine's memory taken by default, and the most taken by default.
inline constexpr long PICTURE_MEMORY_MACHINE_SHARE = 4;
inline constexpr long PICTURE_MEMORY_DEFAULT_MAX_MB = 512;
// What one thread's shrink of a large product picture takes and keeps (1600 x 1600 pixels
// through the JPEG shortcut: its pixels, the encoder's coefficients, the file and two
// encodings): the part of the budget each thread is counted at.
inline constexpr long PICTURE_SHRINK_NOMINAL_MB = 32;

// Bytes a picture's shrink takes at most, by its route: through the JPEG shortcut (8-bit
// pixels, the encoder's copy of the coefficients) or through the image library (its 16-bit
// copy, a scaled copy and the encoder's samples); both with the file and two encodings of about
// its size.
inline constexpr uint64_t SHORTCUT_BYTES_PER_PIXEL = 9;
inline constexpr uint64_t LIBRARY_BYTES_PER_PIXEL = 24;
inline constexpr uint64_t FILE_COPIES = 3;
uint64_t shortcut_shrink_bytes(double pixels, long file_bytes);
uint64_t library_shrink_bytes(double pixels, long file_bytes);

// The machine's memory in MB (0 when the system does not say).
long machine_memory_mb();
// The budget by default for a machine of `machine_mb`: a quarter of it, at most
// PICTURE_MEMORY_DEFAULT_MAX_MB, at least 1 (also when the machine's memory is unknown).
long picture_memory_default_mb(long machine_mb);
// The budget in force for the setting (0: not set, the default for `machine_mb`).
long picture_memory_mb(int setting_mb, long machine_mb);
// Pictures shrunk at once within `budget_mb` on `cores` cores (0: unknown, taken as 1): as many
// as PICTURE_SHRINK_NOMINAL_MB fits in the budget, at least 1, at most the cores.
int picture_threads(long budget_mb, unsigned cores);

// For an export about to shrink its pictures on a pool of threads: sets the budget of the
// setting (0: the default) for this machine and returns the threads to shrink on.
int picture_pool_start(int setting_mb);

// The budget the shrinks of the process take their shares from, and the part of it counted for
// one thread (both from the last picture_pool_start, else the machine's default on one thread).
memory_budget& picture_memory();
uint64_t picture_thread_part();

// A picture's share of picture_memory() while it is shrunk, taken in turn (it may wait). One
// larger than a thread's part gives the memory freed meanwhile back to the system as it ends,
// so that the thread does not keep it for its next picture.
class picture_share {
  public:
    explicit picture_share(uint64_t bytes);
    ~picture_share();
    picture_share(const picture_share&) = delete;
    picture_share& operator=(const picture_share&) = delete;

  private:
    budget_share share_;
};
