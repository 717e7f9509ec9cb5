/*
 * Checks path queries, the desktop folder lookup and whole-file replacement against real files in
 * temporary folders. The desktop tests change HOME and XDG_CONFIG_HOME for the whole process, so
 * each holds a guard object that restores them when it goes out of scope. The replacement tests
 * pass content through a callback, use a step probe to force a failure or record the order of
 * steps, then read the folder back to see which content survived and whether anything was left
 * over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/export_fixture.h"
#include "support/step_probe.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace {

TEST(file_helpers, exists_directory_and_size) {
    temp_dir dir;
    std::string empty = dir.write("empty.txt", "");
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // at "ab" and the size would be 2, not 5.
    std::string five = dir.write("five.bin", std::string("ab\0cd", 5));
    std::string missing = dir.file("missing");

    EXPECT_EQ(file_exists(five.c_str()), 1);
    EXPECT_EQ(file_exists(missing.c_str()), 0);
    EXPECT_EQ(is_directory(dir.path.c_str()), 1);
    EXPECT_EQ(is_directory(five.c_str()), 0);
    EXPECT_EQ(is_directory(missing.c_str()), 0);
    EXPECT_EQ(file_size(empty.c_str()), 0);
    EXPECT_EQ(file_size(five.c_str()), 5);
    // -1 keeps a missing file apart from an empty one, which gives 0.
    EXPECT_EQ(file_size(missing.c_str()), -1);
}

TEST(file_helpers, unreadable_file_does_not_exist) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    temp_dir dir;
    std::string locked = dir.write("locked", "x");
    // The folder entry is still there, so the 0 expected below means that existence here requires
    // read access.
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
    // EXPECT_EQ on two char pointers compares addresses, unlike EXPECT_STREQ above; index 3 of
    // "/a/b" is the 'b'.
    const char* path = "/a/b";
    EXPECT_EQ(last_path_component(path), path + 3);  // points into the same text
}

// Sets HOME and XDG_CONFIG_HOME for one test and puts them back afterwards.
struct desktop_env {
    // Constructed before the constructor body, which needs its path, and destroyed only after the
    // destructor body has put HOME back.
    temp_dir home;
    std::string old_home, old_config;
    // Tells an unset variable from one set to empty, so that the destructor can unset it again.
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
    // The same process asks twice and must see the rewritten file, so an answer kept from the
    // first call would fail here.
    config.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"relative\"\n");  // unusable: fallback
    EXPECT_EQ(env.desktop(), env.home.path + "/Desktop");
}

TEST(desktop_path, long_path_is_cut_at_the_area) {
    desktop_env env;
    // Room for 7 characters and the terminator, hence substr(0, 7) below.
    char out[8];
    desktop_path(out, sizeof out);
    EXPECT_EQ(std::string(out), (env.home.path + "/Desktop").substr(0, 7));
}

// The iteration order is unspecified, so callers compare the list itself only when one name is
// expected, and otherwise its size.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The result of put is passed on as the callback's own, so a failed write also ends the content as
// false.
replace_result replace_with(const std::string& path, const std::string& text) {
    return replace_file_whole(path, ".new-", 0644, false, [&text](replace_output& out) {
        return out.put(text.data(), text.size());
    });
}

// A failure at any step leaves the old file whole (or, past the rename, the new one whole) and
// never a temporary beside it.
TEST(replace_file_whole, a_failure_at_each_step_leaves_a_whole_file_and_no_temporary) {
    const std::string old_text = "the old settings\n";
    const std::string new_text(200000, 'n');  // more than one buffer's write
    const struct {
        replace_step step;
        const char* left;  // "old" or "new"
    } cases[] = {{replace_step::write, "old"},
                 {replace_step::sync, "old"},
                 {replace_step::rename, "old"},
                 {replace_step::sync_folder, "new"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        temp_dir dir;
        const std::string path = dir.write("baobei.conf", old_text);
        replace_result r;
        {
            step_probe probe(true, c.step);
            r = replace_with(path, new_text);
        }
        // False even for sync_folder, where the new content is already in place: a caller cannot
        // take it to mean that the old file remains.
        EXPECT_FALSE(r.replaced);
        EXPECT_EQ(r.failed_at, c.step);
        EXPECT_NE(r.message.find(strerror(EIO)), std::string::npos) << r.message;
        EXPECT_EQ(file_bytes(path), std::string(c.left) == "old" ? old_text : new_text);
        EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"baobei.conf"});
    }
}

TEST(replace_file_whole, steps_in_order_through_a_temporary_of_its_own) {
    temp_dir dir;
    const std::string path = dir.write("p.csv", "old");
    // A stale file under a fixed temporary name is neither used nor removed.
    const std::string stale = dir.write("p.csv.tmp", "stale");
    step_probe probe;
    const replace_result r = replace_with(path, "new");
    ASSERT_TRUE(r.replaced) << r.message;
    // Syncing before the rename keeps the final name from pointing at unsynced content; syncing
    // the folder afterwards makes the rename itself durable.
    EXPECT_EQ(probe.order(), "write sync rename sync_folder");
    ASSERT_EQ(probe.renamed_from().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the name open.
    EXPECT_EQ(probe.renamed_from()[0].rfind(path + ".new-", 0), 0u) << probe.renamed_from()[0];
    EXPECT_EQ(file_bytes(path), "new");
    EXPECT_EQ(file_bytes(stale), "stale");
    EXPECT_EQ(names_in(dir.path).size(), 2u);
}

TEST(replace_file_whole, content_that_gives_up_or_no_folder_changes_nothing) {
    temp_dir dir;
    const std::string path = dir.write("p.csv", "old");
    const replace_result refused =
        replace_file_whole(path, ".part-", 0644, false, [](replace_output& out) {
            // Four bytes are accepted before the refusal, so partial content must be discarded
            // too.
            out.put("half", 4);
            return false;
        });
    EXPECT_FALSE(refused.replaced);
    EXPECT_TRUE(refused.content_refused);
    EXPECT_EQ(file_bytes(path), "old");
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"p.csv"});

    const replace_result missing = replace_with(dir.file("none/p.csv"), "x");
    EXPECT_FALSE(missing.replaced);
    EXPECT_EQ(missing.failed_at, replace_step::create);
    EXPECT_NE(missing.message.find(dir.file("none/p.csv")), std::string::npos);
}

// Content put in pieces, at and around the buffer's size, arrives whole.
TEST(replace_file_whole, sizes_around_the_buffer_arrive_whole) {
    temp_dir dir;
    const std::string path = dir.file("f");
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537)}) {
        std::string text(size, '\0');
        // i * 7 alone repeats every 256 bytes; adding i / 256 shifts each block, so byte 0 is 0
        // and byte 256 is 1, and swapped or repeated blocks show up.
        for (size_t i = 0; i < size; i++) text[i] = static_cast<char>(i * 7 + i / 256);
        const auto in_pieces = [&text](replace_output& out) {
            // At size 65537 the last piece starts at 65000 and holds 537 bytes, so it straddles
            // 65536; at size 0 put is never called, yet an empty file must result.
            for (size_t at = 0; at < text.size(); at += 1000)
                if (!out.put(text.data() + at, std::min<size_t>(1000, text.size() - at)))
                    return false;
            return true;
        };
        ASSERT_TRUE(replace_file_whole(path, ".new-", 0644, false, in_pieces).replaced);
        EXPECT_EQ(file_bytes(path), text) << size;
    }
}

}  // namespace
