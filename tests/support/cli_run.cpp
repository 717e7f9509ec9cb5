/*
 * Runs baobei-cli through the shell under the time bound of bounded_wait, then gathers its exit
 * status and the two output files.
 */
#include "support/cli_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/bounded_wait.h"
#include "support/export_fixture.h"

cli_result run_baobei_cli(const temp_dir& work, const std::string& arguments,
                          const std::string& prefix, const std::string& data_dir) {
    // The cd comes first, so the relative out.txt and err.txt land in the work folder.
    const std::string command =
        "cd '" + work.path + "' && " + prefix + " BAOBEI_SETTINGS='" + work.file("baobei.conf") +
        "' BAOBEI_DATA_DIR='" + (data_dir.empty() ? work.path : data_dir) + "' '" +
        BAOBEI_BINARY_DIR + "/baobei-cli' " + arguments + " >out.txt 2>err.txt";
    const int raw = system(bounded_command(command).c_str());
    const bool killed = ran_too_long(raw, "baobei-cli " + arguments);
    // After a time-out the status is -1, although the shell itself exited normally with timeout's
    // own code.
    return {WIFEXITED(raw) && !killed ? WEXITSTATUS(raw) : -1, file_bytes(work.file("out.txt")),
            file_bytes(work.file("err.txt"))};
}

std::string service_settings(const std::string& base) {
    return "STARTUP_URL_TEMPLATE = " + base + "/startup?v=%0.1f&code=%s&account=%s\n" +
           "ITEM_DATA_URL_TEMPLATE = " + base + "/item?r=%d&code=%s&account=%s&id=%s&n=%d\n";
}
