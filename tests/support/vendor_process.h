// The reference vendor service (baobei-vendor) run by a test on a free loopback port.
#pragma once

#include <sys/types.h>

#include <string>
#include <thread>

struct vendor_process {
    pid_t pid = -1;
    std::string base;   // "http://127.0.0.1:PORT", empty when the service did not start
    std::thread drain;  // reads the service's later output so that it never blocks on it

    // Starts `baobei-vendor --catalogue DIR --port 0` from the build folder and waits (at most
    // ten seconds) for its first line, which names the port.
    explicit vendor_process(const std::string& catalogue);
    ~vendor_process();
    vendor_process(const vendor_process&) = delete;
    vendor_process& operator=(const vendor_process&) = delete;
};

// The build folder's copy of a program, e.g. "service/baobei-vendor".
std::string built_program(const char* relative);
