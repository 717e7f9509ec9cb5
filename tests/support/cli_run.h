// baobei-cli run as a user runs it, for the black-box tests of its commands.
#pragma once

#include <string>

#include "support/temp_dir.h"

struct cli_result {
    int status;  // the exit status, -1 when the program did not exit
    std::string out, err;
};

// Runs baobei-cli with `arguments` (shell text, quoted as needed) in the folder `work`, with
// work/baobei.conf as its settings file and `data_dir` (`work` when empty) as its data folder.
// `prefix` is shell text put before the program (variables, limits).
cli_result run_baobei_cli(const temp_dir& work, const std::string& arguments,
                          const std::string& prefix = "", const std::string& data_dir = "");

// Settings file lines that point the programs at the vendor service at `base`.
std::string service_settings(const std::string& base);
