// Reading a file whose bytes come from outside the program (settings, rules, lists): only a
// regular file, never more than a bound, and never waiting on a pipe or a device.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file at `path` into *out. It is opened without blocking (a FIFO with no writer
// never holds the caller up), must be a regular file (fstat: no FIFO, device or folder) of at
// most `max_bytes`, and is read no further than one byte past the bound, so a file that grows
// meanwhile is refused too. 1 read; 0 there is no such file (*out empty); -1 refused or
// unreadable, with the reason in *error (UTF-8, naming the path; *out empty).
[[nodiscard]] int read_outside_file(const std::string& path, size_t max_bytes, std::string* out,
                                    std::string* error);
