// The start-up steps before the main window exists, shared by the desktop program and
// baobei-cli: program directory, environment tests, libraries, settings, cache, random seed.
#pragma once

#include <string>
#include <vector>

#include "common/ports.h"

class instance_lock;
class workspace;

// What start-up has to say once a log can show it (UTF-8 lines).
struct startup_report {
    std::vector<std::string> log_lines;
    std::string data_dir;  // the folder that holds sql.db
    // Set by the desktop program: the lock it takes on the data folder before the store opens.
    instance_lock* lock = nullptr;
};

// The program file's path from /proc/self/exe; empty when it cannot be read.
std::string program_path();
// The folder of `program` without a trailing "/" (the root keeps it); the current directory
// when `program` is empty.
std::string app_dir_of(const std::string& program);
// 1 when `dir` has the shape of the folder an archive tool runs programs from without
// unpacking them: a "$" together with "/Temp/" or "/tmp/".
int is_archive_temp_dir(const char* dir);
// 1 when the text converter opens ("gbk" to "utf-8").
int converter_available();
// Starts the image library, the TLS library and the two connection pools. Once per process.
void start_libraries();

// Hands the settings the network code acts on (the vendor's fallback address) to it.
void apply_network_settings();

// Runs, in order: program directory, settings (broken lines and export rule values that
// cannot be used reported in `report`), the unpacked-folder test, the converter test, the
// current directory, the libraries, the workspace's store (opened and purged in data_folder(),
// the folder reported), the random seed. A fatal step shows its box through the ports; the
// function then returns -1 and the program is to end with -1. With `report->lock`, the data
// folder's lock is taken before the store opens; when another program holds it, nothing more is
// done and 0 is returned (that program is to be brought forward, this one to end). Otherwise 1.
[[nodiscard]] int startup_prepare(workspace& space, const ports& to_user, startup_report* report);
