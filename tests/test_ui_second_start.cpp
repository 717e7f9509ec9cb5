// A second start of the desktop program on the same data folder: it brings the first window
// forward and ends, over the local socket of the folder; the programs themselves run as a seller
// starts them, on the offscreen platform against the reference service.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/instance_socket.h"
#include "support/bounded_wait.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "support/vendor_service.h"
#include "ui/instance_channel.h"

namespace {

QApplication* qt_app() {
    static int argc = 1;
    static char name[] = "test_ui_second_start";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

TEST(instance_channel, a_call_reaches_the_listener_and_an_unheard_one_fails) {
    qt_app();
    temp_dir dir;
    // A socket left by a program that died is replaced.
    const int stale = instance_socket_listen(instance_socket_name(dir.path));
    ASSERT_GE(stale, 0);
    close(stale);
    instance_channel channel;
    std::atomic<int> calls{0};
    ASSERT_TRUE(channel.listen(dir.path, [&] { ++calls; }));
    std::atomic<bool> answered{false}, done{false};
    std::thread second([&] {
        answered = instance_socket_call(instance_socket_name(dir.path));
        done = true;
    });
    EXPECT_TRUE(wait_until(
        [&] {
            QApplication::processEvents();
            return done.load() && calls.load() == 1;
        },
        "the call to reach the listening program"));
    within("the calling thread to end", [&] { second.join(); });
    EXPECT_TRUE(answered);

    temp_dir nobody;
    EXPECT_FALSE(instance_socket_call(instance_socket_name(nobody.path), 500));
    // Only a socket is replaced: a file in its place stays, and nothing listens there.
    nobody.write("baobei-copy.socket", "a file of the seller's");
    instance_channel refused;
    EXPECT_FALSE(refused.listen(nobody.path, [] {}));
    EXPECT_EQ(file_bytes(nobody.file("baobei-copy.socket")), "a file of the seller's");
}

TEST(instance_channel, a_long_folder_gets_a_socket_in_the_temporary_folder) {
    const std::string short_folder = "/tmp/data";
    EXPECT_EQ(instance_socket_name(short_folder), "/tmp/data/baobei-copy.socket");
    const std::string long_folder = "/tmp/" + std::string(120, 'x');
    const std::string name = instance_socket_name(long_folder);
    EXPECT_EQ(name.find(long_folder), std::string::npos);
    EXPECT_LT(name.size(), 108u);
    EXPECT_EQ(instance_socket_name(long_folder), name);  // the same folder, the same socket
}

// Starts baobei-copy in the background; its pid.
pid_t start_program(const temp_dir& work, const std::string& log) {
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("BAOBEI_SETTINGS", work.file("baobei.conf").c_str(), 1);
        setenv("BAOBEI_DATA_DIR", work.file("data").c_str(), 1);
        setenv("HOME", work.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", work.file("config").c_str(), 1);
        if (!freopen(log.c_str(), "w", stderr)) _exit(126);
        const std::string program = std::string(BAOBEI_BINARY_DIR) + "/baobei-copy";
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

bool alive(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

TEST(second_start, brings_the_first_window_forward_and_ends_and_a_dead_first_frees_the_folder) {
    temp_dir work, catalogue;
    catalogue.write("startup.txt", "0^^");
    std::filesystem::create_directories(catalogue.file("items"));
    vendor_service vendor;
    ASSERT_EQ(vendor.start(catalogue.path), 1);
    work.write("baobei.conf", service_settings(vendor.base));
    std::filesystem::create_directories(work.file("data"));
    const std::string socket = instance_socket_name(work.file("data"));

    const pid_t first = start_program(work, work.file("first.txt"));
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket) || !alive(first); },
                           "the first program to listen on its data folder"));
    ASSERT_TRUE(alive(first)) << file_bytes(work.file("first.txt"));

    const pid_t second = start_program(work, work.file("second.txt"));
    const int status = wait_child(second, "the second program to end", TEST_WAIT_MS);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(file_bytes(work.file("second.txt")).find("已切换到它的窗口"), std::string::npos)
        << file_bytes(work.file("second.txt"));
    EXPECT_TRUE(alive(first));

    // Killed, the first leaves its lock and its socket behind; a new start takes both over.
    kill(first, SIGKILL);
    (void)wait_child(first, "the killed first program");
    const pid_t third = start_program(work, work.file("third.txt"));
    std::atomic<bool> heard{false};
    EXPECT_TRUE(wait_until(
        [&] {
            if (!alive(third)) return true;
            return instance_socket_call(socket, 200) && (heard = true);
        },
        "the third program to answer on the folder it took over"));
    EXPECT_TRUE(heard) << file_bytes(work.file("third.txt"));
    kill(third, SIGTERM);
    (void)wait_child(third, "the third program to end");
}

}  // namespace
