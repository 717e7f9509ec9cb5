// The data folder's lock of the desktop program: one holder at a time, and the lock of a
// program that died is free again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "app/instance_lock.h"
#include "support/bounded_wait.h"
#include "support/temp_dir.h"

namespace {

TEST(instance_lock, one_holder_at_a_time_and_free_again_when_it_goes) {
    temp_dir dir;
    std::string error;
    {
        instance_lock first;
        ASSERT_EQ(first.take(dir.path, &error), 1) << error;
        EXPECT_EQ(first.take(dir.path, &error), 1);  // taking it again holds it still
        instance_lock second;
        EXPECT_EQ(second.take(dir.path, &error), 0);
        EXPECT_FALSE(second.held());
    }
    instance_lock after;
    EXPECT_EQ(after.take(dir.path, &error), 1) << error;
}

TEST(instance_lock, the_lock_of_a_killed_program_is_taken_over) {
    temp_dir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        instance_lock held;
        std::string error;
        const char taken = held.take(dir.path, &error) == 1 ? '1' : '0';
        (void)!write(ready[1], &taken, 1);
        pause();  // killed while it holds the lock
        _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    ASSERT_EQ(taken, '1');
    std::string error;
    instance_lock mine;
    EXPECT_EQ(mine.take(dir.path, &error), 0);  // the child is alive and holds it
    kill(child, SIGKILL);
    (void)wait_child(child, "the killed lock holder");
    EXPECT_EQ(mine.take(dir.path, &error), 1) << error;
}

TEST(instance_lock, only_a_regular_file_of_its_own_is_the_lock) {
    temp_dir dir;
    const std::string path = dir.file(INSTANCE_LOCK_FILE);
    std::string error;
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), path.c_str()), 0);
    instance_lock through_link;
    EXPECT_EQ(through_link.take(dir.path, &error), -1);
    EXPECT_NE(error.find(INSTANCE_LOCK_FILE), std::string::npos) << error;
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    instance_lock fifo;
    EXPECT_EQ(fifo.take(dir.path, &error), -1);  // at once: never waits on the FIFO
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
