// Files written under write failures: the settings file's save and the package file, with
// their writes failing from the Nth byte on (a full disk, as RLIMIT_FSIZE makes one), for every
// N until the write completes. Each failure is reported, the old file stays as it was and
// nothing is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/settings.h"
#include "common/shared_state.h"
#include "model/export_options.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/bounded_wait.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/gbk.h"

namespace {

// Exit codes of the child that saves.
constexpr int SAVED = 1;
// The save returned something other than 1 and filled in its error text.
constexpr int REPORTED = 2;
// The write failed but told the user nothing. Keeping this apart from REPORTED lets the parent
// fail the test on a missing message, not just on a missing file.
constexpr int SILENT_FAILURE = 3;

// Counts the direct entries of a folder, files and subfolders alike, without descending. A
// temporary file left behind by a failed write shows up as one entry too many.
int entries_of(const std::string& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(settings_save_write_faults, every_failed_write_is_reported_and_the_old_file_stays) {
    temp_dir dir;
    const std::string old_text =
        "# mine\nservice_code = secret\nprice_factor = 1.5\ntitle_replace = \"a=b\"\n";
    app_settings values = settings_defaults();
    values.price_factor = "2";
    values.title_replace = {"old=new", "x=y"};
    values.title_prefix = " [new] ";
    values.stock = "50";
    // The whole new file, as saved without a limit.
    const std::string whole_path = dir.write("whole.conf", old_text);
    setenv("BAOBEI_SETTINGS", whole_path.c_str(), 1);
    std::string whole_error;
    ASSERT_EQ(settings_save_export_rules(values, &whole_error), 1) << whole_error;
    const std::string whole = file_bytes(whole_path);
    // Removed so that baobei.conf is the folder's only entry, which the count of 1 in the loop
    // relies on.
    std::filesystem::remove(whole_path);
    const std::string path = dir.write("baobei.conf", old_text);
    setenv("BAOBEI_SETTINGS", path.c_str(), 1);

    bool saved = false;
    // The limit grows one byte at a time, so the write breaks at each possible offset. If the new
    // file is 100 bytes long, limits 0 to 99 must report and limit 100 saves and ends the loop.
    // The 4096 only bounds the search; reaching it unsaved fails the assertion after the loop.
    for (rlim_t limit = 0; limit < 4096 && !saved; ++limit) {
        SCOPED_TRACE("bytes allowed: " + std::to_string(limit));
        // The save runs in a child process, so its error string is lost with it and only the exit
        // code comes back.
        const int result = with_file_size_limit(limit, [&] {
            std::string error;
            if (settings_save_export_rules(values, &error) == 1) return SAVED;
            return error.empty() ? SILENT_FAILURE : REPORTED;
        });
        if (result == SAVED) {
            saved = true;
            EXPECT_EQ(file_bytes(path), whole);
        } else {
            // Stops at the first bad limit, since later rounds expect the old file to be intact.
            ASSERT_EQ(result, REPORTED);
            EXPECT_EQ(file_bytes(path), old_text);
        }
        EXPECT_EQ(entries_of(dir.path), 1);
    }
    ASSERT_TRUE(saved);
    ASSERT_EQ(settings_load(nullptr), 1);
    EXPECT_EQ(settings().title_replace, values.title_replace);
    EXPECT_EQ(settings().title_prefix, values.title_prefix);
    // The test never puts this value into the saved settings; it comes from the old file's own
    // line, which the save has to carry over.
    EXPECT_EQ(settings().service_code, "secret");
    // Settings and environment are shared by the whole process, so both are put back for the tests
    // that follow.
    settings_set(settings_defaults());
    unsetenv("BAOBEI_SETTINGS");
}

TEST(package_write_faults, every_failed_write_is_reported_and_the_older_package_stays) {
    temp_dir dir;
    recording_ports front;
    store items;
    ASSERT_EQ(items.open(dir.path.c_str()), 1);
    const std::vector<std::string> done = {"1001", "1002"};
    const auto write_data_package = [&](const char* path) {
        return write_package_of(items, done, path, front, export_options());
    };
    std::string error;
    for (const char* id : {"1001", "1002"}) {
        ASSERT_EQ(put_cache_row(dir.path,
                                {{"num_id", id}, {"title", "连衣裙"}, {"description2", "<p>d</p>"}},
                                &error),
                  1)
            << error;
    }
    // The whole package, as written without a limit.
    const std::string whole_path = dir.file("whole.csv");
    ASSERT_EQ(write_data_package(whole_path.c_str()), 1);
    const std::string whole = file_bytes(whole_path);
    std::filesystem::remove(whole_path);
    const std::string older = "the package of yesterday";
    const std::string package = dir.write("p.csv", older);
    // The box text is compared as GBK bytes, hence the conversion of the literal.
    const std::string write_failed = gbk_from_utf8("生成淘宝数据包失败：写入文件出错。");

    bool written = false;
    for (rlim_t limit = 0; limit < 16384 && !written; ++limit) {
        SCOPED_TRACE("bytes allowed: " + std::to_string(limit));
        const int result = with_file_size_limit(limit, [&] {
            if (write_data_package(package.c_str()) == 1) return SAVED;
            // Boxes recorded in the child never reach the parent's ports, so each round starts
            // without any and exactly one is expected.
            const bool told = front.boxes.size() == 1 && front.boxes[0].text == write_failed;
            return told ? REPORTED : SILENT_FAILURE;
        });
        if (result == SAVED) {
            written = true;
            // Compared inside EXPECT_TRUE so that a mismatch does not print both packages in full.
            EXPECT_TRUE(file_bytes(package) == whole) << "a shorter package took its place";
        } else {
            ASSERT_EQ(result, REPORTED);
            EXPECT_EQ(file_bytes(package), older);
        }
        EXPECT_EQ(entries_of(dir.path), 2);  // sql.db and p.csv
    }
    EXPECT_TRUE(written);
    items.close();
}

}  // namespace
