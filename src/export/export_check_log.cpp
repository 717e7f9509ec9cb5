/*
 * Passes each problem found by the package check to the log as it is reported, then closes with
 * the totals.
 */
#include "export/export_check_log.h"

#include "common/ports.h"
#include "package/package_checks.h"
#include "util/gbk.h"

int log_package_problems(log_port* port, const std::string& path) {
    auto log = [port](const std::string& utf8) {
        port->log(gbk_from_utf8(("数据包检查: " + utf8).c_str()));
    };
    long items = 0, faulty = 0;
    std::string error;
    const int read = check_package_file(
        path, [&](const package_problem& problem) { log(format_package_problem(problem)); }, &items,
        &faulty, &error);
    // A failed read logs its error and returns before the totals, which would otherwise follow it.
    if (read < 0) {
        log("无法读取数据包: " + error);
        return -1;
    }
    log(std::to_string(items) + " 个宝贝, " + std::to_string(faulty) + " 个有问题");
    return static_cast<int>(faulty);
}
