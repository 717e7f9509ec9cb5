// Whole files read and written by the tests, as bytes.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

// The file's bytes; empty when it cannot be read (a folder, a missing file).
std::string file_bytes(const std::string& path);
// Writes `bytes` as the whole file.
void put_file_bytes(const std::string& path, const std::string& bytes);
// Runs `body` in a child process whose files may not grow beyond `limit` bytes (as on a full
// disk: writes beyond it fail); the child's exit status, 100 when the limit could not be set, 200
// when the child did not exit (or was killed after the tests' bound).
int with_file_size_limit(rlim_t limit, const std::function<int()>& body);
