// Reading a saved item page or answer from a file, as outside input.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "acquire/page_record.h"

// Reads the whole file at `path`: only a regular file (opened without blocking, so a FIFO or a
// device is refused, not waited on), at most PAGE_TEXT_MAX_BYTES. Returns 1, or 0 with the
// reason in `error` (UTF-8: "不是普通文件", "超过 10 MiB", the system's message).
[[nodiscard]] int read_page_file(const char* path, std::string* out, std::string* error);

// One item of saved files: the file of its page and those of its descriptions after it.
struct page_file_item {
    std::vector<std::string> files;
    int result = 0;  // build_page_record's: 1 built, 0 refused (record.refusal says why), -1 memory
    page_record record;
};

// Reads `files` in order, each file of a description belonging to the page file before it, and
// hands each item to `on_item` once its files are read (their texts released after), and each
// file that gives nothing (unreadable, without data, a description before any page) to
// `on_problem` with the reason (UTF-8).
void read_page_files(
    const std::vector<std::string>& files,
    const std::function<void(const page_file_item& item)>& on_item,
    const std::function<void(const std::string& file, const std::string& reason)>& on_problem);
