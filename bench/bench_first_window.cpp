// The desktop program (build/baobei-copy) against a plain Qt Widgets window (bench_plain_window):
// the time from starting the program to the first paint of its window, and the resident memory
// once it has been idle IDLE_MS, in paired rounds. Both get the same paint probe preloaded
// (first_paint_probe.cpp). The desktop program runs its whole start-up (settings, cache, the
// startup exchange with the reference service, which this starts) in a throw-away home and data
// folder. The platform is Qt's choice: QT_QPA_PLATFORM=offscreen, or a display
// (bench/first_window_bench.sh runs both, the display under Xvfb).
// Usage: bench_first_window   (BENCH_DESKTOP=PROGRAM times another build's desktop program)
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "paired_rounds.h"
#include "vendor_process.h"

namespace {

// How long a program is left idle after its first paint before its memory is read.
constexpr int IDLE_MS = 3000;
// The longest wait for a first paint.
constexpr int PAINT_TIMEOUT_MS = 60000;

// Resident memory of a process, in KB (-1 unknown).
long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return -1;
}

struct start_figures {
    double seconds = 0;  // to the first paint
    long rss_kb = 0;     // after IDLE_MS idle
};

// Starts `program` with the paint probe, waits for its first paint and its idle memory, and ends
// it.
start_figures one_start(const std::string& program) {
    int paint[2];
    if (pipe(paint) != 0) exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(paint[0]);
        setenv("BENCH_PAINT_FD", std::to_string(paint[1]).c_str(), 1);
        setenv("LD_PRELOAD",
               (std::string(BAOBEI_BINARY_DIR) + "/bench/libfirst_paint_probe.so").c_str(), 1);
        // Qt's notes about the platform are the same every start.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(paint[1]);
    pollfd wait_for{paint[0], POLLIN, 0};
    char byte = 0;
    if (poll(&wait_for, 1, PAINT_TIMEOUT_MS) != 1 || read(paint[0], &byte, 1) != 1) {
        fprintf(stderr, "bench_first_window: %s never painted\n", program.c_str());
        exit(1);
    }
    start_figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(paint[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(IDLE_MS));
    f.rss_kb = resident_kb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return f;
}

// A throw-away home, configuration and data folder, and the settings file for the service at
// `base`, in the environment the children inherit.
std::string prepare_folders(const std::string& base) {
    char folder[] = "/tmp/bench-first-window-XXXXXX";
    if (!mkdtemp(folder)) exit(1);
    const std::string top = folder;
    for (const char* sub : {"/home", "/home/Desktop", "/config", "/data", "/runtime"})
        (void)!system(("mkdir -p -m 700 '" + top + sub + "'").c_str());
    std::ofstream(top + "/data/no_shortcut.txt");
    std::ofstream settings(top + "/bench.conf");
    settings << "STARTUP_URL_TEMPLATE = " << base << "/startup?v=%0.1f&code=%s&account=%s\n"
             << "ITEM_DATA_URL_TEMPLATE = " << base << "/item?r=%d&code=%s&account=%s&id=%s&n=%d\n"
             << "harvest_rules_address = " << base << "/rules?v=%0.1f&code=%s&account=%s\n"
             << "REDIRECT_PAGE = " << base << "/r.asp\n";
    settings.close();
    setenv("HOME", (top + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (top + "/runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (top + "/config").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (top + "/home/Desktop").c_str(), 1);
    setenv("BAOBEI_DATA_DIR", (top + "/data").c_str(), 1);
    setenv("BAOBEI_SETTINGS", (top + "/bench.conf").c_str(), 1);
    return top;
}

double median_of(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : static_cast<double>(values[values.size() / 2]);
}

}  // namespace

int main() {
    std::string base;
    const pid_t vendor = start_vendor_process(&base);
    if (vendor < 0) {
        fprintf(stderr, "bench_first_window: baobei-vendor did not start\n");
        return 1;
    }
    const std::string top = prepare_folders(base);
    const char* other = getenv("BENCH_DESKTOP");
    const std::string desktop =
        other && *other ? other : std::string(BAOBEI_BINARY_DIR) + "/baobei-copy";
    const std::string plain = std::string(BAOBEI_BINARY_DIR) + "/bench/bench_plain_window";
    const char* platform = getenv("QT_QPA_PLATFORM");
    const char* display = getenv("DISPLAY");
    printf("desktop program %s\n", desktop.c_str());
    printf("platform %s%s%s\n", platform && *platform ? platform : "(Qt's choice)",
           display ? ", DISPLAY " : "", display ? display : "");
    print_load("at the start");
    // One start each first, so that both find their libraries in the page cache.
    (void)one_start(desktop);
    (void)one_start(plain);
    std::vector<long> desktop_rss, plain_rss;
    paired_plan plan;
    plan.min_rounds = 5;
    plan.max_rounds = 15;
    const paired_result r = run_paired(
        [&] {
            const start_figures f = one_start(desktop);
            desktop_rss.push_back(f.rss_kb);
            return f.seconds;
        },
        [&] {
            const start_figures f = one_start(plain);
            plain_rss.push_back(f.rss_kb);
            return f.seconds;
        },
        plan);
    print_paired("first window", "desktop", "plain", r, 1e3, "ms");
    const double desktop_mb = median_of(desktop_rss) / 1024, plain_mb = median_of(plain_rss) / 1024;
    printf("%-30s desktop %9.1f MB   plain %9.1f MB   ratio %.3f (medians, %d ms idle)\n",
           "idle memory (resident)", desktop_mb, plain_mb, plain_mb > 0 ? desktop_mb / plain_mb : 0,
           IDLE_MS);
    print_load("at the end");
    stop_vendor_process(vendor);
    (void)!system(("rm -rf '" + top + "'").c_str());
    return 0;
}
