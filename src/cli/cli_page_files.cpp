/*
 * Passes saved page files to read_page_files and sorts what comes back: a good record goes into
 * out->records with its log line beside it, a refused one is logged at once and counted. Log texts
 * are put together in UTF-8 and turned into GBK last.
 */
#include "cli/cli_page_files.h"

#include "acquire/page_file.h"
#include "common/ports.h"
#include "util/gbk.h"

namespace {

// The file's name as the user gave it, for the log (its folder adds nothing there).
std::string file_name(const std::string& path) {
    // "/a/b.html" gives "b.html"; a path without a slash is kept whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string file_line(const std::string& path, const std::string& utf8_text) {
    return gbk_from_utf8(("宝贝网页文件 " + file_name(path) + ": " + utf8_text).c_str());
}

}  // namespace

void cli_read_page_files(const std::vector<std::string>& files, log_port* log,
                         page_files_read* out) {
    read_page_files(
        files,
        [&](const page_file_item& item) {
            const page_record& record = item.record;
            // A refusal with no text of its own is reported as lack of memory.
            if (item.result != 1) {
                log->log(file_line(item.files[0], record.refusal.empty() ? std::string("内存不足")
                                                                         : record.refusal));
                out->refused++;
                return;
            }
            out->records.add(record.item_id, record.json,
                             {file_line(item.files[0], page_findings_line(record.findings))});
        },
        [&](const std::string& file, const std::string& reason) {
            log->log(file_line(file, reason));
            out->refused++;
        });
}
