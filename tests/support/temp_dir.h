// A temporary folder for one test, removed with everything in it when the object goes away.
#pragma once

#include <string>

struct temp_dir {
    std::string path;  // UTF-8, no trailing "/"

    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // path + "/" + name
    std::string file(const std::string& name) const;
    // Writes `content` to path/name and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;
};
