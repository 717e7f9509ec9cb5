// The end of the process when memory runs out where a caller was promised a result.
#pragma once

// Prints "内存不足" with the operation's name on standard error and ends the process with -1.
[[noreturn]] void fatal_out_of_memory(const char* operation);
