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

}  // namespace

std::string cache_data_dir() {
    const char* chosen = getenv("BAOBEI_DATA_DIR");
    if (chosen && *chosen) return chosen;
    const char* program_dir = app_dir();
    if (program_dir && *program_dir && access(program_dir, W_OK) == 0) return program_dir;
    return user_data_dir();
}
