#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/data_dir.h"
#include "common/shared_state.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace {

// Saves and restores the variables the choice depends on.
struct data_dir_env {
    std::string saved[3];
    bool had[3];
    const char* names[3] = {"BAOBEI_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    std::string old_app_dir = app_dir();
    data_dir_env() {
        for (int i = 0; i < 3; i++) {
            const char* v = getenv(names[i]);
            // An unset variable is kept apart from one set to empty text, so the destructor can
            // remove the first and restore the second.
            had[i] = v != nullptr;
            if (v) saved[i] = v;
        }
    }
    ~data_dir_env() {
        for (int i = 0; i < 3; i++) {
            if (had[i])
                setenv(names[i], saved[i].c_str(), 1);
            else
                unsetenv(names[i]);
        }
        set_app_dir(old_app_dir.c_str());
    }
};

TEST(data_folder, order_of_choice) {
    data_dir_env env;
    temp_dir program, data, home;
    set_app_dir(program.path.c_str());

    setenv("BAOBEI_DATA_DIR", data.path.c_str(), 1);
    EXPECT_EQ(data_folder(), data.path);

    unsetenv("BAOBEI_DATA_DIR");
    EXPECT_EQ(data_folder(), program.path);  // writable program folder

    set_app_dir((program.path + "/missing").c_str());  // not writable: user data folder
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    EXPECT_EQ(data_folder(), data.path + "/baobei-copy");
    EXPECT_EQ(is_directory((data.path + "/baobei-copy").c_str()), 1);

    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.path.c_str(), 1);
    EXPECT_EQ(data_folder(), home.path + "/.local/share/baobei-copy");
    EXPECT_EQ(is_directory((home.path + "/.local/share/baobei-copy").c_str()), 1);
}

TEST(data_folder, a_relative_folder_is_taken_from_the_current_one_and_made) {
    data_dir_env env;
    temp_dir here;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(here.path.c_str()), 0);
    setenv("BAOBEI_DATA_DIR", "cache/./data/", 1);
    const std::string chosen = data_folder();
    ASSERT_EQ(chdir(before), 0);
    // Asked again from another folder (start-up moves to the program's), the same folder.
    EXPECT_EQ(data_folder(), chosen);

    const std::string real_here = std::filesystem::canonical(here.path).string();
    EXPECT_EQ(chosen, real_here + "/cache/data");
    EXPECT_EQ(is_directory(chosen.c_str()), 1);
}

}  // namespace
