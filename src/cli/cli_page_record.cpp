// `baobei-cli page-record FILE...`: saved item pages and the answers of their data calls as
// item records, one `item_get_response` line per item on standard output; on standard error one
// line per item naming what was read, filled and lacking, or why a file gave no item. A file of
// a description (getdesc answer, desc script) belongs to the page before it. No settings, no
// startup exchange, no cache: the command only converts.
#include <cstdio>
#include <string>
#include <vector>

#include "acquire/page_file.h"
#include "acquire/page_record.h"
#include "cli/cli_commands.h"

int cli_page_record(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: baobei-cli page-record FILE [FILE...]\n");
        return CLI_STATUS_USAGE;
    }
    bool all = true;
    const std::vector<std::string> files(argv + 1, argv + argc);
    read_page_files(
        files,
        [&all](const page_file_item& item) {
            const page_record& record = item.record;
            if (item.result != 1) {
                fprintf(stderr, "%s: %s\n", item.files[0].c_str(),
                        record.refusal.empty() ? "内存不足" : record.refusal.c_str());
                all = false;
                return;
            }
            printf("%s\n", record.json.c_str());
            fprintf(stderr, "%s: 宝贝 %s: %s\n", item.files[0].c_str(), record.item_id.c_str(),
                    page_findings_line(record.findings).c_str());
        },
        [&all](const std::string& file, const std::string& reason) {
            fprintf(stderr, "%s: %s\n", file.c_str(), reason.c_str());
            all = false;
        });
    fflush(stdout);
    return all ? CLI_STATUS_OK : CLI_STATUS_FAILED;
}
