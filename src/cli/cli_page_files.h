// `baobei-cli copy --page-file FILE`: the items of saved item pages and answers, read before the
// load and loaded from what was read.
#pragma once

#include <string>
#include <vector>

#include "acquire/item_source.h"

struct log_port;

// The records of one run of page files, for the loader.
struct page_files_read {
    record_source records;  // by item id, each with its findings for the log
    int refused = 0;        // files (or items) that gave no record, each logged
};

// Reads `files` (absolute paths) in order as page-record does (a description's file after its
// page's). Each item's findings become its log line before it loads; each file or item that
// gives no record is logged at once ("宝贝网页文件 NAME: reason").
void cli_read_page_files(const std::vector<std::string>& files, log_port* log,
                         page_files_read* out);
