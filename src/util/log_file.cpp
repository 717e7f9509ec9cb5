#include "util/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "util/clock.h"

namespace {

constexpr long SECONDS_PER_DAY = 86400;
constexpr int DATE_SIZE = 16;  // "YYYY-MM-DD" and its terminator, with room
constexpr const char* DAY_FILE_SUFFIX = ".log";
constexpr size_t DAY_FILE_NAME_LENGTH = 14;  // "YYYY-MM-DD.log"
constexpr mode_t FOLDER_MODE = 0755;
constexpr mode_t FILE_MODE = 0644;

// The log file's state, under g_lock.
std::mutex g_lock;
std::string g_folder;    // empty: no log file
int g_day_fd = -1;       // the day file kept open for appending, or -1
std::string g_day_date;  // the date g_day_fd is for

std::string date_of(time_t when) {
    struct tm local;
    localtime_r(&when, &local);
    char text[DATE_SIZE] = "";
    strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Checks the shape, digits with dashes at positions 4 and 7, so that other files in the folder are
// never deleted.
bool is_day_file(const char* name) {
    if (strlen(name) != DAY_FILE_NAME_LENGTH) return false;
    for (size_t i = 0; i < 10; i++) {
        const bool dash = i == 4 || i == 7;
        if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
    }
    return strcmp(name + 10, DAY_FILE_SUFFIX) == 0;
}

// Deletes the day files dated before `oldest_kept` (names compare as dates).
void delete_old_files(const std::string& folder, const std::string& oldest_kept) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (!is_day_file(entry->d_name)) continue;
        // Year, month and day have fixed widths, so string order is date order. A file dated
        // exactly `oldest_kept` stays.
        if (std::string(entry->d_name, 10) < oldest_kept)
            (void)unlink((folder + "/" + entry->d_name).c_str());
    }
    closedir(dir);
}

std::string day_file_path(const std::string& date) {
    return g_folder + "/" + date + DAY_FILE_SUFFIX;
}

void close_day_file() {
    if (g_day_fd >= 0) close(g_day_fd);
    g_day_fd = -1;
    g_day_date.clear();
}

// The open day file of `date`: the one kept open, or, on the first line of a day, a new one in
// place of the last. -1 when it cannot be opened (the next line tries again).
int day_file(const std::string& date) {
    if (g_day_fd >= 0 && g_day_date == date) return g_day_fd;
    close_day_file();
    g_day_fd =
        open(day_file_path(date).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, FILE_MODE);
    if (g_day_fd >= 0) g_day_date = date;
    return g_day_fd;
}

}  // namespace

bool log_file_start(const std::string& data_dir) {
    std::lock_guard<std::mutex> hold(g_lock);
    close_day_file();
    g_folder.clear();
    if (data_dir.empty()) return true;
    const std::string folder = data_dir + "/" + LOG_FILE_FOLDER;
    if (mkdir(folder.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) return false;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    delete_old_files(folder, date_of(clock_now() - LOG_FILE_DAYS_KEPT * SECONDS_PER_DAY));
    g_folder = folder;
    return true;
}

std::string log_file_path() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_folder.empty()) return std::string();
    return day_file_path(date_of(clock_now()));
}

void log_file_append(std::string_view stamp, std::string_view utf8_text) {
    std::string line;
    line.reserve(stamp.size() + utf8_text.size() + 2);
    line.append(stamp);
    line += ' ';
    for (size_t i = 0; i < utf8_text.size(); i++)
        if (!(utf8_text[i] == '\r' && i + 1 < utf8_text.size() && utf8_text[i + 1] == '\n'))
            line += utf8_text[i];
    line += '\n';
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_folder.empty()) return;
    const int fd = day_file(date_of(clock_now()));
    if (fd < 0) return;
    // One write to a file opened for appending: appends of other programs cannot come between
    // the parts of a line.
    (void)!write(fd, line.data(), line.size());
}
