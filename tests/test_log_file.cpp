// The log file in the data folder: day files, their age limit, and appends from several programs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/bounded_wait.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "util/console_lines.h"
#include "util/log_file.h"

namespace {

// Runs the log against a temporary data folder and a clock the tests control. SetUp makes
// fixed_now the clock's source, log_file_start chooses the folder and clears old day files, and
// log_file_append adds lines to the file of the day the clock reports. A test moves to another day
// by assigning g_now. The log's state outlives a single test, so TearDown stops it and removes the
// clock source.
constexpr time_t NOW = 1797422400;  // 2026-12-15 midday UTC: one date in every time zone
constexpr long DAY = 86400;

time_t g_now = NOW;
time_t fixed_now() {
    return g_now;
}

// Counts back from NOW, not from g_now, so the names hold still when a test moves the clock. A
// negative count gives a later day: -1 is the day after NOW.
std::string day_name(long days_ago) {
    time_t when = NOW - days_ago * DAY;
    struct tm local;
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d.log", &local);
    return text;
}

// A missing file reads as empty text, so it shows up as a mismatch in the comparison.
std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct log_file_test : ::testing::Test {
    temp_dir data;
    void SetUp() override {
        g_now = NOW;
        clock_set_source(fixed_now);
    }
    void TearDown() override {
        // An empty data folder stops the log; appends after it write nothing.
        log_file_start(std::string());
        clock_set_source(nullptr);
    }
    std::string folder() { return data.file(LOG_FILE_FOLDER); }
};

TEST_F(log_file_test, day_files_older_than_the_limit_go_at_start_and_others_stay) {
    std::filesystem::create_directories(folder());
    // File name, and whether it must survive the start. The limit is inclusive: a file exactly
    // LOG_FILE_DAYS_KEPT days old stays, one a day older goes.
    const std::map<std::string, bool> kept = {
        {day_name(0), true},
        {day_name(LOG_FILE_DAYS_KEPT - 1), true},
        {day_name(LOG_FILE_DAYS_KEPT), true},
        {day_name(LOG_FILE_DAYS_KEPT + 1), false},
        {day_name(400), false},
        {"notes.log", true},  // not a day file: never touched
        {"2020-01-01.log.1", true},
        {"2020-1-01.log", true},
    };
    // All are written at this moment, so only the date in the name can tell an old file from a new
    // one.
    for (const auto& [name, stays] : kept) std::ofstream(folder() + "/" + name) << "x\n";

    ASSERT_TRUE(log_file_start(data.path));

    for (const auto& [name, stays] : kept)
        EXPECT_EQ(stays, std::filesystem::exists(folder() + "/" + name)) << name;
    EXPECT_EQ(folder() + "/" + day_name(0), log_file_path());
}

TEST_F(log_file_test, lines_go_to_the_day_file_as_a_terminal_shows_them) {
    log_file_append("12:00:00", "before start");  // nothing started: nowhere
    EXPECT_FALSE(std::filesystem::exists(folder()));
    ASSERT_TRUE(log_file_start(data.path));
    FILE* out = tmpfile();
    // The log gets this line as well as the stream: CR LF becomes one line break, the escape byte
    // is spelled out as \x1b, and the second line carries no stamp of its own.
    print_stamped_line(out, "第一行\r\n第二行 \x1b[31m");
    fclose(out);
    log_file_append("12:00:01", "下一行");
    struct tm local;
    localtime_r(&NOW, &local);
    char stamp[16];
    strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    EXPECT_EQ(read_all(log_file_path()),
              std::string(stamp) + " 第一行\n第二行 \\x1b[31m\n12:00:01 下一行\n");
}

TEST_F(log_file_test, each_line_goes_to_the_file_of_its_own_day_and_folder) {
    // The file is kept open between lines: a new day, a new folder and a stop must each let go
    // of the one in hand.
    temp_dir other;
    const std::string other_folder = other.file(LOG_FILE_FOLDER);
    ASSERT_TRUE(log_file_start(data.path));
    log_file_append("23:59:59", "first day");
    // The clock picks the file; the stamp passed to log_file_append is just text.
    g_now = NOW + DAY;
    log_file_append("00:00:00", "second day");
    log_file_append("00:00:01", "second day again");
    // Going back must append to the first day's file, not start it afresh.
    g_now = NOW;
    log_file_append("23:59:59", "first day once more");
    ASSERT_TRUE(log_file_start(other.path));
    log_file_append("12:00:00", "other folder");
    ASSERT_TRUE(log_file_start(std::string()));
    log_file_append("12:00:01", "stopped");

    const std::map<std::string, std::string> expected = {
        {folder() + "/" + day_name(0), "23:59:59 first day\n23:59:59 first day once more\n"},
        {folder() + "/" + day_name(-1), "00:00:00 second day\n00:00:01 second day again\n"},
        {other_folder + "/" + day_name(0), "12:00:00 other folder\n"},
    };
    for (const auto& [path, text] : expected) EXPECT_EQ(text, read_all(path)) << path;
    // Counting the files shows that the line after the stop did not create one somewhere else in
    // these folders.
    size_t files = 0;
    for (const std::string& dir : {folder(), other_folder})
        files += static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                   std::filesystem::directory_iterator()));
    EXPECT_EQ(expected.size(), files);
}

TEST_F(log_file_test, a_data_folder_that_cannot_take_the_folder_writes_no_file) {
    data.write(LOG_FILE_FOLDER, "a file where the folder should be");
    EXPECT_FALSE(log_file_start(data.path));
    EXPECT_EQ("", log_file_path());
}

TEST_F(log_file_test, two_programs_appending_at_once_leave_every_line_whole) {
    constexpr int LINES = 2000;
    ASSERT_TRUE(log_file_start(data.path));
    const std::string long_text(3000, 'a');
    pid_t children[2];
    for (int c = 0; c < 2; c++) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < LINES; i++)
                log_file_append(std::to_string(c), long_text + std::to_string(i));
            // Leaves without running the parent's test code or flushing its copied output buffers.
            _exit(0);
        }
    }
    for (pid_t child : children)
        (void)wait_child(child, "a program writing log lines", TEST_WAIT_MS);

    std::istringstream text(read_all(log_file_path()));
    std::string line;
    int counts[2] = {0, 0};
    while (std::getline(text, line)) {
        // Two lines run together or split would break this prefix. It also keeps the index below
        // to 0 or 1.
        ASSERT_TRUE(line.rfind("0 " + long_text, 0) == 0 || line.rfind("1 " + long_text, 0) == 0)
            << line.substr(0, 80);
        counts[line[0] - '0']++;
    }
    EXPECT_EQ(LINES, counts[0]);
    EXPECT_EQ(LINES, counts[1]);
}

}  // namespace
