#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "util/files.h"

namespace {

TEST(file_helpers, exists_directory_and_size) {
    temp_dir dir;
    std::string empty = dir.write("empty.txt", "");
    std::string five = dir.write("five.bin", std::string("ab\0cd", 5));
    std::string missing = dir.file("missing");

    EXPECT_EQ(file_exists(five.c_str()), 1);
    EXPECT_EQ(file_exists(missing.c_str()), 0);
    EXPECT_EQ(is_directory(dir.path.c_str()), 1);
    EXPECT_EQ(is_directory(five.c_str()), 0);
    EXPECT_EQ(is_directory(missing.c_str()), 0);
    EXPECT_EQ(file_size(empty.c_str()), 0);
    EXPECT_EQ(file_size(five.c_str()), 5);
    EXPECT_EQ(file_size(missing.c_str()), -1);
}

TEST(file_helpers, unreadable_file_does_not_exist) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    temp_dir dir;
    std::string locked = dir.write("locked", "x");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(file_exists(locked.c_str()), 0);
    EXPECT_EQ(file_size(locked.c_str()), -1);
}

TEST(last_path_component, table) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/Desktop/items.csv", "items.csv"},
        {"items.csv", "items.csv"},
        {"/home/u/", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_STREQ(last_path_component(path), expected);
    const char* path = "/a/b";
    EXPECT_EQ(last_path_component(path), path + 3);  // points into the same text
}

// Sets HOME and XDG_CONFIG_HOME for one test and puts them back afterwards.
struct desktop_env {
    temp_dir home;
    std::string old_home, old_config;
    bool had_config;
    desktop_env() {
        old_home = getenv("HOME") ? getenv("HOME") : "";
        had_config = getenv("XDG_CONFIG_HOME") != nullptr;
        if (had_config) old_config = getenv("XDG_CONFIG_HOME");
        setenv("HOME", home.path.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~desktop_env() {
        setenv("HOME", old_home.c_str(), 1);
        if (had_config)
            setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string desktop() {
        char out[260];
        desktop_path(out, sizeof out);
        return out;
    }
};

TEST(desktop_path, falls_back_to_home_desktop) {
    desktop_env env;
    EXPECT_EQ(env.desktop(), env.home.path + "/Desktop");
}

TEST(desktop_path, reads_user_dirs_with_home_expanded) {
    desktop_env env;
    mkdir(env.home.file(".config").c_str(), 0700);
    env.home.write(".config/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\n"
                   "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(env.desktop(), env.home.path + "/桌面");
}

TEST(desktop_path, honours_xdg_config_home_and_absolute_paths) {
    desktop_env env;
    temp_dir config;
    config.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    EXPECT_EQ(env.desktop(), "/srv/desk");
    config.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"relative\"\n");  // unusable: fallback
    EXPECT_EQ(env.desktop(), env.home.path + "/Desktop");
}

TEST(desktop_path, long_path_is_cut_at_the_area) {
    desktop_env env;
    char out[8];
    desktop_path(out, sizeof out);
    EXPECT_EQ(std::string(out), (env.home.path + "/Desktop").substr(0, 7));
}

}  // namespace
