/*
 * Compares digests with known values, formats a fixed time, draws random numbers between bounds
 * and swaps the clock's source. The source is shared by the whole process, so the tests that
 * inject one pass a null pointer at the end to bring the real clock back for those that follow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "util/clock.h"
#include "util/digest.h"

namespace {

std::string md5_of(const std::string& data) {
    char out[33];
    // The filler makes a missing terminator show: 32 digits must be followed by a zero byte that
    // the function wrote itself.
    memset(out, 'z', sizeof out);
    EXPECT_EQ(md5_hex(data.data(), data.size(), out), 32);
    EXPECT_EQ(out[32], '\0');
    return out;
}

TEST(md5_hex, rfc1321_test_suite_in_upper_case) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
    };
    for (const auto& [input, digest] : vectors) EXPECT_EQ(md5_of(input), digest) << input;
    std::string eighty;
    for (int i = 0; i < 8; i++) eighty += "1234567890";
    EXPECT_EQ(md5_of(eighty), "57EDF4A22BE3C955AC49DA2E2107B67A");
}

TEST(md5_hex, padding_boundaries_and_binary_data) {
    // 55, 56 and 64 bytes straddle the one-block/two-block padding edge.
    EXPECT_EQ(md5_of(std::string(55, 'a')), "EF1772B6DFF9A122358552954AD0DF65");
    // Padding adds one marker byte and an eight-byte length. 55 + 9 = 64 fills one block exactly,
    // while 56 + 9 = 65 needs a second.
    EXPECT_EQ(md5_of(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
    EXPECT_EQ(md5_of(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
    // The length is given, so the zero byte is hashed as data and does not end the input.
    EXPECT_EQ(md5_of(std::string("\0\xff", 2)), "D07D34EFAC6328007AD67C7E0A985E00");
    EXPECT_EQ(md5_of(std::string(1000000, 'a')), "7707D6AE4E027C70EEA2A935C2296F21");
}

time_t fixed_clock() {
    struct tm local = {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 6;
    local.tm_hour = 7;
    local.tm_min = 5;
    local.tm_sec = 9;
    // Lets mktime work out daylight saving itself, so the local time reads 07:05:09 in the
    // machine's own time zone.
    local.tm_isdst = -1;
    return mktime(&local);
}

TEST(format_time_now, nine_byte_area_holds_the_clock_text) {
    clock_set_source(fixed_clock);
    char out[9];
    EXPECT_EQ(format_time_now(out, sizeof out), 8);
    EXPECT_STREQ(out, "07:05:09");
    char small[8];
    memset(small, 'z', sizeof small);
    // Eight characters leave no room for the terminator, so the result is 0 and the area still
    // ends in a zero byte.
    EXPECT_EQ(format_time_now(small, sizeof small), 0);
    EXPECT_EQ(small[7], '\0');
    clock_set_source(nullptr);
}

TEST(random_between, bounds_in_either_order_are_both_reached) {
    seed_random();
    std::set<int> seen_forward, seen_backward;
    // In 300 draws the chance of missing one of three values is about (2/3)^300, too small to
    // matter.
    for (int i = 0; i < 300; i++) {
        seen_forward.insert(random_between(1, 3));
        seen_backward.insert(random_between(3, 1));
        EXPECT_EQ(random_between(5, 5), 5);
    }
    EXPECT_EQ(seen_forward, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(seen_backward, (std::set<int>{1, 2, 3}));
    // The range holds 2^32 values, more than an int can count.
    int wide = random_between(INT_MIN, INT_MAX);  // must not overflow
    (void)wide;
    int negative = random_between(-3, -1);
    EXPECT_TRUE(negative >= -3 && negative <= -1);
}

TEST(clock, injected_source_and_restore) {
    clock_set_source([]() -> time_t { return 1000; });
    EXPECT_EQ(clock_now(), 1000);
    clock_set_source(nullptr);
    EXPECT_GT(clock_now(), 1600000000);
}

}  // namespace
