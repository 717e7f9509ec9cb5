// Reading a saved item page or answer from a file, as outside input.
#pragma once

#include <string>

// Reads the whole file at `path`: only a regular file (opened without blocking, so a FIFO or a
// device is refused, not waited on), at most PAGE_TEXT_MAX_BYTES. Returns 1, or 0 with the
// reason in `error` (UTF-8: "不是普通文件", "超过 10 MiB", the system's message).
[[nodiscard]] int read_page_file(const char* path, std::string* out, std::string* error);
