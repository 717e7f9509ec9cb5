#include "app/data_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/shared_state.h"

namespace {

std::string user_data_dir() {
    const char* xdg = getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    std::string dir = base + "/baobei-copy";
    std::error_code ignored;  // a folder that cannot be made shows up when sql.db is opened
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

// $BAOBEI_DATA_DIR made absolute against the current folder and created when missing.
std::string chosen_data_dir(const char* chosen) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(chosen, error);
    if (error) dir = chosen;
    dir = dir.lexically_normal();
    std::string text = dir.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    std::filesystem::create_directories(text, error);  // a failure shows when sql.db is opened
    // Start-up moves to the program's folder afterwards: later askers (the browser profile, the
    // shortcut marker, programs started from this one) must find the same folder, not one below
    // the program.
    if (text != chosen) setenv("BAOBEI_DATA_DIR", text.c_str(), 1);
    return text;
}

}  // namespace

std::string data_folder() {
    const char* chosen = getenv("BAOBEI_DATA_DIR");
    if (chosen && *chosen) return chosen_data_dir(chosen);
    const char* program_dir = app_dir();
    if (program_dir && *program_dir && access(program_dir, W_OK) == 0) return program_dir;
    return user_data_dir();
}
