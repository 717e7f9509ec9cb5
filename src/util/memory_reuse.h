// How the C library hands freed memory back to the system.
#pragma once

#include <cstddef>

// Freed blocks up to this size stay in the process's heap for reuse (the C library's largest
// such threshold); larger ones go straight back to the system.
inline constexpr size_t KEEP_FREED_BLOCKS_UP_TO = 32u * 1024 * 1024;
// Free memory at the top of the heap is given back only beyond this.
inline constexpr size_t KEEP_FREED_HEAP_TOP = 512u * 1024 * 1024;

// Asks the C library to keep freed memory for the process's next allocations instead of giving
// it back to the system at once. Picture work takes and frees buffers of several megabytes for
// every picture; taking pages back from the system costs a fault for each, about a twentieth
// of an export's time. The process's peak stays the same; what a peak took stays reserved.
// Process-wide; safe to call again.
void keep_freed_memory();

// Gives the freed memory every thread keeps back to the system, as after a picture far larger
// than the others (the next allocations take their pages from the system again).
void give_back_freed_memory();
