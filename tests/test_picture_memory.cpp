// The memory pictures may take while they are shrunk: the budget chosen from the machine and the
// setting, the threads it allows, and the shares threads take of a budget in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "picture/picture_memory.h"
#include "util/memory_budget.h"

namespace {

constexpr auto WAIT_BOUND = std::chrono::seconds(10);

// Waits (at most WAIT_BOUND) until `done` holds; false when it never did.
template <typename Condition>
bool eventually(Condition done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > WAIT_BOUND) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(picture_memory, the_default_budget_is_a_quarter_of_the_machine_up_to_512_mb) {
    struct machine_case {
        long machine_mb;
        long budget_mb;
    };
    const machine_case cases[] = {
        {24 * 1024, 512},                              // this kind of machine: the cap
        {2048, 512},                                   // the cap exactly
        {2044, 511},                                   // one below it
        {1024, 256},      {512, 128}, {4, 1}, {3, 1},  // never nothing
        {0, 1},                                        // the system does not say
    };
    for (const machine_case& c : cases) {
        SCOPED_TRACE(c.machine_mb);
        EXPECT_EQ(c.budget_mb, picture_memory_default_mb(c.machine_mb));
        EXPECT_EQ(c.budget_mb, picture_memory_mb(0, c.machine_mb));
    }
    // The setting, when given, holds whatever the machine.
    EXPECT_EQ(2000, picture_memory_mb(2000, 1024));
    EXPECT_EQ(1, picture_memory_mb(1, 24 * 1024));
    EXPECT_GT(machine_memory_mb(), 0);
}

TEST(picture_memory, threads_are_the_cores_the_budget_has_room_for) {
    struct threads_case {
        long budget_mb;
        unsigned cores;
        int threads;
    };
    const threads_case cases[] = {
        {512, 15, 15},  // room for 16: every core
        {512, 32, 16},  // more cores than room
        {PICTURE_SHRINK_NOMINAL_MB * 3, 15, 3},
        {PICTURE_SHRINK_NOMINAL_MB * 3 - 1, 15, 2},
        {PICTURE_SHRINK_NOMINAL_MB, 4, 1},
        {PICTURE_SHRINK_NOMINAL_MB - 1, 4, 1},  // less than one picture: still one
        {1, 1, 1},
        {512, 0, 1},  // cores unknown
    };
    for (const threads_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget_mb) + " MB, " + std::to_string(c.cores) + " cores");
        EXPECT_EQ(c.threads, picture_threads(c.budget_mb, c.cores));
    }
}

TEST(picture_memory, a_shrink_is_counted_by_its_route) {
    constexpr double PIXELS = 1600.0 * 1600.0;
    constexpr long FILE_BYTES = 600000;
    EXPECT_EQ(static_cast<uint64_t>(PIXELS) * SHORTCUT_BYTES_PER_PIXEL + 3 * FILE_BYTES,
              shortcut_shrink_bytes(PIXELS, FILE_BYTES));
    EXPECT_EQ(static_cast<uint64_t>(PIXELS) * LIBRARY_BYTES_PER_PIXEL + 3 * FILE_BYTES,
              library_shrink_bytes(PIXELS, FILE_BYTES));
    // Such a picture through the shortcut fits the part each thread is counted at.
    EXPECT_LE(shortcut_shrink_bytes(PIXELS, FILE_BYTES),
              static_cast<uint64_t>(PICTURE_SHRINK_NOMINAL_MB) * 1024 * 1024);
    EXPECT_EQ(3u * 1000, shortcut_shrink_bytes(0, 1000));  // an unreadable file: its bytes
}

TEST(picture_memory, an_export_sets_the_budget_of_its_setting) {
    EXPECT_EQ(1, picture_pool_start(1));
    EXPECT_EQ(1024u * 1024, picture_memory().capacity());
    EXPECT_EQ(1024u * 1024, picture_thread_part());
    const int threads = picture_pool_start(0);
    const long budget_mb = picture_memory_default_mb(machine_memory_mb());
    EXPECT_EQ(picture_threads(budget_mb, std::thread::hardware_concurrency()), threads);
    EXPECT_EQ(static_cast<uint64_t>(budget_mb) * 1024 * 1024, picture_memory().capacity());
    EXPECT_EQ(picture_memory().capacity() / static_cast<uint64_t>(threads), picture_thread_part());
}

TEST(memory_budget, shares_are_taken_in_turn_and_a_large_one_is_not_passed_over) {
    memory_budget budget(100);
    auto first = std::make_unique<budget_share>(budget, 60);
    std::vector<int> order;
    std::mutex order_lock;
    const auto share_of = [&](uint64_t bytes, int name) {
        return std::thread([&, bytes, name] {
            budget_share share(budget, bytes);
            {
                std::lock_guard<std::mutex> hold(order_lock);
                order.push_back(name);
            }
        });
    };
    // The 95 does not fit beside the 10 either, so the 10 can only come after it, and the order
    // they write down is the order they were served in.
    std::thread large = share_of(95, 1);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; })) << "the 95 never asked";
    // 10 would fit beside the 60, but the 95 asked first.
    std::thread small = share_of(10, 2);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; })) << "the 10 never asked";
    EXPECT_EQ(60u, budget.taken());
    first.reset();
    large.join();
    small.join();
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_EQ(0u, budget.taken());
    EXPECT_EQ(0u, budget.waiting());
}

TEST(memory_budget, a_share_larger_than_the_budget_waits_for_the_whole_of_it) {
    memory_budget budget(100);
    auto held = std::make_unique<budget_share>(budget, 1);
    std::atomic<uint64_t> took{0};
    std::thread huge([&] {
        budget_share share(budget, 1000);
        took = share.bytes();
    });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; })) << "the share never asked";
    EXPECT_EQ(0u, took.load());  // one byte held is enough to hold it back
    held.reset();
    huge.join();
    EXPECT_EQ(100u, took.load());
    // At the capacity itself, on an empty budget, a share is taken at once.
    budget_share whole(budget, 100);
    EXPECT_EQ(100u, whole.bytes());
    EXPECT_EQ(100u, budget.taken());
}

TEST(memory_budget, a_new_capacity_counts_for_shares_asked_for_from_then_on) {
    memory_budget budget(0);  // at least one byte
    EXPECT_EQ(1u, budget.capacity());
    budget.set_capacity(10);
    budget_share held(budget, 8);
    std::thread more([&] { budget_share share(budget, 5); });
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; })) << "the share never asked";
    budget.set_capacity(20);  // now 8 + 5 fit
    more.join();
    EXPECT_EQ(8u, budget.taken());
}

}  // namespace
