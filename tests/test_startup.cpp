// Start-up steps without windows: the program folder, the environment tests and the desktop
// shortcut with its marker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/shortcut.h"
#include "app/startup.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace {

TEST(startup_steps, program_folder_of_the_program_file) {
    EXPECT_EQ("/opt/baobei/bin", app_dir_of("/opt/baobei/bin/baobei-copy"));
    EXPECT_EQ("/", app_dir_of("/baobei-copy"));  // the root keeps its "/"
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    // An empty program path falls back to the current directory.
    EXPECT_EQ(cwd, app_dir_of(""));
    // Looks for the name of the running test binary in its own path, so renaming that binary
    // breaks this check.
    EXPECT_NE(std::string::npos, program_path().find("test_startup"));
}

TEST(startup_steps, archive_temp_folders_are_recognised) {
    struct folder_case {
        const char* dir;
        int temp;
    };
    // Both a "$" and a temporary folder are needed. The last case has "tmp" and "$" in one folder
    // name and still gives 0: a name that merely starts with "tmp" is not a temporary folder.
    const folder_case cases[] = {
        {"/tmp/Arc$1/baobei", 1},
        {"/home/u/.cache/Temp/Rar$EXa0.123", 1},
        {"/home/u/Temp/Rar$EXa0/x", 1},
        {"/home/u/pay$day/baobei", 0},  // "$" alone is an ordinary folder
        {"/tmp/baobei", 0},             // a temporary folder without "$" too
        {"/home/u/tmpfiles$/x", 0},
    };
    for (const folder_case& c : cases) EXPECT_EQ(c.temp, is_archive_temp_dir(c.dir)) << c.dir;
    EXPECT_EQ(1, converter_available());
}

TEST(shortcut, launcher_is_executable_and_quotes_the_program) {
    temp_dir desktop;
    const char* program = "/opt/my apps/say \"hi\"/$HOME\\baobei-copy";
    ASSERT_EQ(1, create_shortcut(desktop.path.c_str(), program, "/opt/my apps"));
    std::string path = desktop.file("复制宝贝.desktop");
    EXPECT_EQ(path, shortcut_path(desktop.path.c_str()));
    EXPECT_EQ(
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=复制宝贝\n"
        "Exec=\"/opt/my apps/say \\\\\"hi\\\\\"/\\\\$HOME\\\\\\\\baobei-copy\"\n"
        "Path=/opt/my apps\nTerminal=false\n",
        file_bytes(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 0777);
    // No desktop folder: a failure, nothing created.
    EXPECT_EQ(0, create_shortcut(desktop.file("missing").c_str(), program, "/"));
}

TEST(shortcut, launcher_names_the_icon_file_when_there_is_one) {
    // Icon is a plain string value: its space stays as it is and its one backslash is only
    // doubled, without the quoting step that Exec gets.
    EXPECT_EQ(
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=复制宝贝\n"
        "Exec=\"/opt/b/baobei-copy\"\nPath=/opt/b\nIcon=/opt/b/my icons\\\\baobei-copy.svg\n"
        "Terminal=false\n",
        shortcut_text("/opt/b/baobei-copy", "/opt/b", "/opt/b/my icons\\baobei-copy.svg"));
    EXPECT_EQ(std::string::npos, shortcut_text("/opt/b/baobei-copy", "/opt/b", "").find("Icon="));
}

TEST(shortcut, offer_is_due_until_a_launcher_or_a_marker_exists) {
    temp_dir desktop, program_dir, data_dir;
    const char* app = program_dir.path.c_str();
    const char* data = data_dir.path.c_str();
    EXPECT_EQ(1, shortcut_offer_due(desktop.path.c_str(), app, data));

    ASSERT_EQ(1, write_no_shortcut_marker(app, data));
    EXPECT_EQ(0u, file_bytes(program_dir.file("no_shortcut.txt")).size());
    EXPECT_EQ(0, shortcut_offer_due(desktop.path.c_str(), app, data));
    unlink(program_dir.file("no_shortcut.txt").c_str());

    // A marker left in the data folder counts as well.
    data_dir.write("no_shortcut.txt", "");
    EXPECT_EQ(0, shortcut_offer_due(desktop.path.c_str(), app, data));
    unlink(data_dir.file("no_shortcut.txt").c_str());

    ASSERT_EQ(1, create_shortcut(desktop.path.c_str(), "/bin/true", "/"));
    EXPECT_EQ(0, shortcut_offer_due(desktop.path.c_str(), app, data));
}

TEST(shortcut, marker_goes_to_the_data_folder_when_the_program_folder_is_read_only) {
    temp_dir data_dir;
    // Files cannot be made in /proc, root included.
    ASSERT_EQ(1, write_no_shortcut_marker("/proc", data_dir.path.c_str()));
    EXPECT_EQ(0u, file_bytes(data_dir.file("no_shortcut.txt")).size());
    EXPECT_EQ(0, shortcut_offer_due(data_dir.path.c_str(), "/proc", data_dir.path.c_str()));
}

}  // namespace
