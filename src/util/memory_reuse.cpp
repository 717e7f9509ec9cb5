/*
 * Sets two process-wide malloc thresholds, and trims free heap memory on request.
 */
#include "util/memory_reuse.h"

#include <malloc.h>

void keep_freed_memory() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(KEEP_FREED_BLOCKS_UP_TO));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(KEEP_FREED_HEAP_TOP));
}

void give_back_freed_memory() {
    (void)malloc_trim(0);
}
