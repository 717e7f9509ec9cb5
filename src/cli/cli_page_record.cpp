// `baobei-cli page-record FILE...`: saved item pages and the answers of their data calls as
// item records, one `item_get_response` line per item on standard output; on standard error one
// line per item naming what was read, filled and lacking, or why a file gave no item. A file of
// a description (getdesc answer, desc script) belongs to the page before it. No settings, no
// startup exchange, no cache: the command only converts.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acquire/page_file.h"
#include "acquire/page_record.h"
#include "cli/cli_commands.h"

namespace {

// One item: the file of its page and the files of its descriptions after it.
struct page_group {
    std::vector<const char*> files;
    std::vector<std::unique_ptr<page_part>> parts;
};

// Reads one file into a part; false (reported) when it gives nothing.
bool read_part(const char* file, page_part* part) {
    std::string bytes, error;
    if (!read_page_file(file, &bytes, &error)) {
        fprintf(stderr, "%s: %s\n", file, error.c_str());
        return false;
    }
    if (!read_page_part(bytes, part)) {
        fprintf(stderr, "%s: %s\n", file, part->refusal.c_str());
        return false;
    }
    return true;
}

// Converts and prints one group; false when it gave no item (reported).
bool print_group(const page_group& group) {
    std::vector<const page_part*> parts;
    for (const auto& part : group.parts) parts.push_back(part.get());
    page_record record;
    if (build_page_record(parts, &record) != 1) {
        fprintf(stderr, "%s: %s\n", group.files[0],
                record.refusal.empty() ? "内存不足" : record.refusal.c_str());
        return false;
    }
    printf("%s\n", record.json.c_str());
    fprintf(stderr, "%s: 宝贝 %s: %s\n", group.files[0], record.item_id.c_str(),
            page_findings_line(record.findings).c_str());
    return true;
}

}  // namespace

int cli_page_record(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: baobei-cli page-record FILE [FILE...]\n");
        return CLI_STATUS_USAGE;
    }
    bool all = true;
    std::vector<page_group> groups;
    for (int i = 1; i < argc; i++) {
        auto part = std::make_unique<page_part>();
        if (!read_part(argv[i], part.get())) {
            all = false;
            continue;
        }
        if (page_part_has_item(*part)) {
            groups.emplace_back();
        } else if (groups.empty()) {
            fprintf(stderr, "%s: 描述前面没有宝贝页面\n", argv[i]);
            all = false;
            continue;
        }
        groups.back().files.push_back(argv[i]);
        groups.back().parts.push_back(std::move(part));
    }
    for (const page_group& group : groups) all = print_group(group) && all;
    fflush(stdout);
    return all ? CLI_STATUS_OK : CLI_STATUS_FAILED;
}
