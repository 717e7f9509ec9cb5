// Replacement steps for tests: records each system call of a file replacement and fails the one
// asked for, while in force.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "util/files.h"

class step_probe : public replace_steps {
  public:
    // Puts the probe in force; `fail` (if any) fails the first call of that step with EIO.
    explicit step_probe(bool fail = false, replace_step step = replace_step::write);
    ~step_probe() override;
    step_probe(const step_probe&) = delete;
    step_probe& operator=(const step_probe&) = delete;

    ssize_t write(int fd, const void* data, size_t size) override;
    int sync(int fd) override;
    int rename(const char* from, const char* to) override;
    int sync_folder(const char* folder) override;

    // The steps taken, in order, with runs of writes shown once: "write sync rename sync_folder".
    std::string order() const;
    std::vector<std::string> renamed_from() const;

  private:
    bool take(replace_step step, const char* name);
    mutable std::mutex mutex_;
    bool fail_;
    replace_step failing_;
    std::vector<std::string> steps_, from_;
    replace_steps* previous_;
};
