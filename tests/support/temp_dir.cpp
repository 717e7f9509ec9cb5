/*
 * Creates a uniquely named folder on construction and deletes it on destruction; the methods in
 * between only build paths and write files below it.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

temp_dir::temp_dir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/baobei-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    char* made = mkdtemp(pattern.data());
    path = made ? made : std::string();
}

temp_dir::~temp_dir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string temp_dir::file(const std::string& name) const {
    return path + "/" + name;
}

std::string temp_dir::write(const std::string& name, const std::string& content) const {
    std::string full = file(name);
    if (FILE* f = fopen(full.c_str(), "wb")) {
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    return full;
}
