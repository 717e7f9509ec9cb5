/*
 * Checks the text helpers from plain C strings up to log output: trimming, affix tests, splitting
 * and replacing, then conversion between encodings, cutting GBK text between characters and
 * escaping control bytes. The conversion tests fix a contract on three things together: the sign
 * of the result, the count of bytes produced and what the rest of the output area holds. Their
 * expected values are mostly raw bytes, so they do not depend on the converter under test. Later
 * tests build their GBK input with gbk_from_utf8, so a broken conversion shows up in those as
 * well.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/console_lines.h"
#include "util/gbk.h"
#include "util/log_sink.h"
#include "util/text.h"

namespace {

// trim works inside the caller's buffer: it ends the text after the last kept byte and returns a
// pointer past the leading blanks. The result lives only as long as the buffer, and it is not the
// pointer to free if the buffer came from the heap.
TEST(trim, cuts_trailing_and_skips_leading_whitespace) {
    char text[] = "  ab \r\n";
    char* start = trim(text);
    EXPECT_STREQ(start, "ab");
    EXPECT_EQ(start, text + 2);  // leading bytes stay in the buffer
    EXPECT_STREQ(text, "  ab");
}

TEST(trim, whitespace_only_and_empty_become_empty) {
    char blank[] = " \t\n\r";
    EXPECT_STREQ(trim_right(blank), "");
    char empty[] = "";
    EXPECT_STREQ(trim_right(empty), "");
    char inner[] = "a b\tc ";
    EXPECT_STREQ(trim(inner), "a b\tc");
    char other[] = "x\v";  // vertical tab is not whitespace here
    EXPECT_STREQ(trim(other), "x\v");
}

// The four expected results are exact 0 or 1 values, compared as numbers and not just as true or
// false.
struct affix_case {
    const char* text;
    const char* affix;
    int starts, starts_nocase, ends, ends_nocase;
};

TEST(affix_tests, table) {
    // An empty affix matches only an empty text, and an affix longer than the text never matches.
    // "[" and "{" differ only in bit 0x20, like "A" and "a", so folding case by that bit without
    // checking for a letter would make the last case match.
    const affix_case cases[] = {
        {"http://x", "HTTP", 0, 1, 0, 0},
        {"ab", "abc", 0, 0, 0, 0},
        {"a.JPG", ".jpg", 0, 0, 0, 1},
        {"a.jpg", ".jpg", 0, 0, 1, 1},
        {"a", "", 0, 0, 0, 0},
        {"", "", 1, 1, 1, 1},
        {"", "a", 0, 0, 0, 0},
        {"abc", "abc", 1, 1, 1, 1},
        {"\xb1\xa6x", "\xb1\xa6", 1, 1, 0, 0},  // GBK bytes compare exactly
        {"[a", "{A", 0, 0, 0, 0},               // only letters fold
    };
    for (const affix_case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(starts_with(c.text, c.affix), c.starts);
        EXPECT_EQ(starts_with_nocase(c.text, c.affix), c.starts_nocase);
        EXPECT_EQ(ends_with(c.text, c.affix), c.ends);
        EXPECT_EQ(ends_with_nocase(c.text, c.affix), c.ends_nocase);
    }
}

// Takes text by value because split_next gets a writable buffer and moves the cursor through it;
// the copy leaves the caller's string alone. Tokens are copied out before the buffer goes away.
std::vector<std::string> split_all(std::string text, const char* delimiters) {
    std::vector<std::string> tokens;
    char* cursor = text.data();
    while (char* token = split_next(&cursor, delimiters)) tokens.emplace_back(token);
    return tokens;
}

// A text with n delimiters gives n + 1 tokens, so "a~" ends with an empty token and "" is one
// empty token. Only a null cursor means the end, which is how the loop in split_all stops.
TEST(split_next, empty_tokens_between_delimiters_then_null) {
    EXPECT_EQ(split_all("a~~b", "~"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_all("0^1,2^msg", "^"), (std::vector<std::string>{"0", "1,2", "msg"}));
    EXPECT_EQ(split_all("", "~"), (std::vector<std::string>{""}));
    EXPECT_EQ(split_all("a~", "~"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(split_all("a,b;c", ",;"), (std::vector<std::string>{"a", "b", "c"}));
    char* none = nullptr;
    EXPECT_EQ(split_next(&none, "~"), nullptr);
}

// A null result covers a pattern that is not found, an empty pattern and null arguments. Callers
// have to go on with their original text then, as no copy of it is returned.
struct replace_case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* expected;  // null: no result
};

TEST(replace_all, table) {
    // Matches are taken from left to right without overlap: in "aaa" the first two letters become
    // "b" and the last "a" stays, giving "ba". The result may be shorter or longer than the text,
    // as with "alonger".
    const replace_case cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", nullptr},
        {"", "a", "b", nullptr},
        {"abc", "", "b", nullptr},
        {"a.jpg_.webp b.jpg_.webp", "_.webp", "", "a.jpg b.jpg"},
        {"ab", "b", "longer", "alonger"},
        {"xx", "x", "xx", "xxxx"},  // the replacement is not searched again
    };
    for (const replace_case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        char* result = replace_all(c.text, c.pattern, c.replacement);
        if (!c.expected) {
            EXPECT_EQ(result, nullptr);
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, c.expected);
        }
        // The result is a heap block owned by the caller. Freeing null is allowed, so the cases
        // without a result need no branch.
        free(result);
    }
    EXPECT_EQ(replace_all(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(replace_all("a", "a", nullptr), nullptr);
}

TEST(text_convert, utf8_to_gbk_and_back) {
    const char utf8_text[] = "复制宝贝";
    char gbk_text[32];
    size_t produced = 0;
    // Success is any result of 0 or more, so the tests compare with >= 0 and not with one value.
    ASSERT_GE(text_convert("utf-8", "gbk", utf8_text, strlen(utf8_text), gbk_text, sizeof gbk_text,
                           &produced),
              0);
    // The count is in bytes, not characters: four characters of two GBK bytes each.
    EXPECT_EQ(produced, 8u);
    EXPECT_STREQ(gbk_text, "\xb8\xb4\xd6\xc6\xb1\xa6\xb1\xb4");
    char back[32];
    ASSERT_GE(text_convert("gbk", "utf-8", gbk_text, produced, back, sizeof back, &produced), 0);
    EXPECT_STREQ(back, utf8_text);
}

TEST(text_convert, unknown_encoding_leaves_output_untouched) {
    char out[8];
    // The filler makes any write to the output visible, even a single terminator.
    memset(out, 'z', sizeof out);
    size_t produced = 99;
    EXPECT_EQ(text_convert("no-such-encoding", "gbk", "a", 1, out, sizeof out, &produced), -1);
    for (char c : out) EXPECT_EQ(c, 'z');
}

// The literal is written in two parts because "b" is a hex digit and would otherwise be read as
// part of the escape before it.
TEST(text_convert, characters_without_target_form_are_dropped) {
    // An emoji has no GBK form: it disappears, the rest converts and the call succeeds.
    const char utf8_text[] =
        "a\xf0\x9f\x98\x80"
        "b";
    char out[16];
    size_t produced = 0;
    EXPECT_GE(
        text_convert("utf-8", "gbk", utf8_text, strlen(utf8_text), out, sizeof out, &produced), 0);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(produced, 2u);
}

TEST(text_convert, many_dropped_characters_in_a_long_text_all_convert) {
    // The C library stops after an internal block when it drops characters; the whole input
    // must still be converted, with and without ASCII between the dropped characters.
    for (const char* unit : {"\xe5\xa4\x8d\xf0\x9f\x98\x80", "ab\xf0\x9f\x98\x80\xe5\xa4\x8d"}) {
        std::string input, expected;
        for (int i = 0; i < 20000; i++) {
            input += unit;
            // The first byte tells the two units apart. Both lose the emoji, and the second keeps
            // its "ab" before the two GBK bytes.
            expected += unit[0] == 'a' ? "ab\xb8\xb4" : "\xb8\xb4";
        }
        // GBK needs two bytes where this input has three, and the emoji adds nothing, so an area
        // of the input's size plus one is always enough.
        std::string out(input.size() + 1, 'z');
        size_t produced = 0;
        EXPECT_GE(text_convert("utf-8", "gbk", input.data(), input.size(), out.data(), out.size(),
                               &produced),
                  0);
        ASSERT_EQ(produced, expected.size());
        EXPECT_EQ(out.substr(0, produced), expected);
    }
}

TEST(text_convert, cut_utf8_character) {
    char out[8];
    size_t produced = 0;
    // Inside the text: dropped like any invalid byte.
    EXPECT_GE(text_convert("utf-8", "gbk",
                           "a\xe5\xa4"
                           "b",
                           4, out, sizeof out, &produced),
              0);
    EXPECT_STREQ(out, "ab");
    // At the end: the input ends inside a character, the part before it stays.
    EXPECT_EQ(text_convert("utf-8", "gbk", "a\xe5\xa4", 3, out, sizeof out, &produced), -1);
    // A result of -1 does not mean an empty output: the "a" before the cut character is delivered
    // and counted.
    EXPECT_EQ(produced, 1u);
    EXPECT_STREQ(out, "a");
}

TEST(text_convert, gbk_to_ucs2le_and_zero_filled_area) {
    char out[16];
    memset(out, 'z', sizeof out);
    size_t produced = 0;
    ASSERT_GE(text_convert("gbk", "UCS-2LE", "A\xb1\xa6", 3, out, sizeof out, &produced), 0);
    ASSERT_EQ(produced, 4u);
    // Each character takes two bytes, low byte first, so U+5B9D is stored as 9D 5B. The length is
    // given because the text holds a zero byte that would end a C string.
    EXPECT_EQ(std::string(out, 4), std::string("A\0\x9d\x5b", 4));  // U+5B9D
    // text_convert clears the whole rest of the area, which is what lets other tests read its
    // output as a C string.
    for (size_t i = produced; i < sizeof out; i++) EXPECT_EQ(out[i], '\0');
}

TEST(text_convert, output_too_small_fails_with_the_converted_part) {
    char out[4];
    size_t produced = 0;
    // Converting UTF-8 to itself leaves the bytes alone, so only the room counts: 8 bytes into 4.
    EXPECT_EQ(text_convert("utf-8", "utf-8", "abcdefgh", 8, out, sizeof out, &produced), -1);
    EXPECT_EQ(produced, 4u);
    // The four bytes fill the area and leave no room for a terminator, so the comparison goes by
    // length.
    EXPECT_EQ(std::string(out, 4), "abcd");
}

TEST(text_convert, invalid_utf8_input_is_skipped) {
    char out[16];
    size_t produced = 0;
    EXPECT_GE(text_convert("utf-8", "gbk",
                           "a\xff"
                           "b",
                           3, out, sizeof out, &produced),
              0);
    EXPECT_STREQ(out, "ab");
}

TEST(text_convert, runs_at_every_offset_with_a_reused_converter_and_terminated_output) {
    // ASCII and other runs of every length around the eight- and sixteen-byte steps, one
    // character without a GBK form, one conversion ending inside a character and one of another
    // pair in between: each call must act as if its converter were new.
    const std::string fu = "\xe5\xa4\x8d", fu_gbk = "\xb8\xb4", emoji = "\xf0\x9f\x98\x80";
    // 0 to 18 covers the lengths just below, at and just above 8 and 16, and up to six three-byte
    // characters shift where the later runs begin.
    for (int ascii = 0; ascii <= 18; ascii++) {
        for (int other = 0; other <= 6; other++) {
            std::string input(ascii, 'a'), expected(ascii, 'a');
            for (int i = 0; i < other; i++) {
                input += fu;
                expected += fu_gbk;
            }
            // After the dropped emoji comes a second ASCII run of 0 to 8 bytes and one more
            // character, which shows that conversion goes on correctly after a drop.
            input += emoji + std::string(ascii % 9, 'b') + fu;
            expected += std::string(ascii % 9, 'b') + fu_gbk;

            std::string filled(input.size() + 4, 'z');
            size_t produced = 0;
            ASSERT_GE(text_convert("utf-8", "gbk", input.data(), input.size(), filled.data(),
                                   filled.size(), &produced),
                      0);
            ASSERT_EQ(filled.substr(0, produced), expected) << ascii << "/" << other;
            // Everything after the converted bytes is zero, up to the end of the area.
            EXPECT_EQ(filled.find_first_not_of('\0', produced), std::string::npos);

            std::string terminated(input.size() + 4, 'z');
            size_t terminated_produced = 0;
            ASSERT_GE(
                text_convert_terminated("utf-8", "gbk", input.data(), input.size(),
                                        terminated.data(), terminated.size(), &terminated_produced),
                0);
            ASSERT_EQ(terminated_produced, produced);
            EXPECT_EQ(terminated.substr(0, produced), expected);
            EXPECT_EQ(terminated[produced], '\0');
            // Unlike text_convert, the terminated form writes one zero byte and leaves the rest of
            // the area as it was.
            EXPECT_EQ(terminated.find_first_not_of('z', produced + 1), std::string::npos);

            char cut[8];
            size_t cut_produced = 0;
            // Even rounds end inside a character and odd rounds use the opposite direction. If
            // either left state behind in a reused converter, the first conversions of the next
            // round would come out wrong.
            if (other % 2 == 0)
                EXPECT_EQ(
                    text_convert("utf-8", "gbk", "a\xe5\xa4", 3, cut, sizeof cut, &cut_produced),
                    -1);
            else
                EXPECT_GE(
                    text_convert("gbk", "utf-8", "\xb8\xb4", 2, cut, sizeof cut, &cut_produced), 0);
        }
    }
    // An output the converted bytes fill exactly gets no terminator; nothing past it is written.
    char small[5] = {'z', 'z', 'z', 'z', 'z'};
    size_t produced = 0;
    // The call is told of 4 bytes although the array has 5; the fifth is a guard that must keep
    // its "z".
    EXPECT_GE(text_convert_terminated("utf-8", "gbk", "abcd", 4, small, 4, &produced), 0);
    EXPECT_EQ(produced, 4u);
    EXPECT_EQ(std::string(small, 5), "abcdz");
}

TEST(gbk_helpers, round_trip_and_dropped_characters) {
    EXPECT_EQ(gbk_from_utf8("错误"), "\xb4\xed\xce\xf3");
    EXPECT_EQ(utf8_from_gbk("\xb4\xed\xce\xf3"), "错误");
    EXPECT_EQ(gbk_from_utf8("a\xf0\x9f\x98\x80"
                            "b"),
              "ab");
    EXPECT_EQ(gbk_from_utf8(nullptr), "");
    EXPECT_EQ(utf8_from_gbk(""), "");
    // A long text converts whole (no fixed area).
    std::string many;
    // Gives 20000 GBK bytes and 30000 UTF-8 bytes.
    for (int i = 0; i < 5000; i++) many += "宝贝";
    EXPECT_EQ(utf8_from_gbk(gbk_from_utf8(many.c_str()).c_str()), many);
}

// Titles and prices are cut to their list fields; a cut must never leave half a character.
TEST(gbk_helpers, prefix_length_never_splits_a_character) {
    const std::string text = "a" + gbk_from_utf8("宝贝") + "b";  // a, 2 x 2 bytes, b
    struct {
        size_t max;
        size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {100, 6}};
    // Characters end after bytes 1, 3, 5 and 6. A limit of 2 or 4 falls inside a pair and steps
    // back to 1 or 3, and a limit past the end gives the whole length.
    for (const auto& c : cases)
        EXPECT_EQ(gbk_prefix_length(text.c_str(), c.max), c.expected) << "max " << c.max;
    EXPECT_EQ(gbk_prefix_length("\x81", 5), 1u);  // a lone lead byte at the end is kept
    EXPECT_EQ(gbk_prefix_length(nullptr, 5), 0u);
}

// The edges of the lead-byte range (0x81, 0xFE) with the edges of both trail ranges (0x40-0x7E,
// 0x80-0xFE) are one character; the bytes just outside the lead range (0x80, 0xFF) stand alone.
TEST(gbk_helpers, every_lead_and_trail_edge_steps_and_cuts_as_one_character) {
    for (const unsigned char lead : {0x81, 0xFE}) {
        for (const unsigned char trail : {0x40, 0x7E, 0x80, 0xFE}) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            SCOPED_TRACE(testing::Message() << std::hex << int(lead) << " " << int(trail));
            const std::string text = "a" + pair + "b";
            EXPECT_EQ(gbk_char_length(text.data(), 1, text.size()), 2u);
            // With the text said to end at 2, the lead byte at index 1 is the last one and counts
            // as a single byte.
            EXPECT_EQ(gbk_char_length(text.data(), 1, 2), 1u);  // no byte after it
            EXPECT_EQ(gbk_prefix_length(text.c_str(), 2), 1u);
            EXPECT_EQ(gbk_prefix_length(text.c_str(), 3), 3u);
            // Three bytes would take in half of the second pair, so only the first pair is
            // returned.
            EXPECT_EQ(gbk_prefix(pair + pair, 3), pair);
            const std::string wide = "a" + [&] {
                std::string many;
                for (size_t i = 0; i < LOG_EXCERPT_BYTES; i++) many += pair;
                return many;
            }();
            // The leading "a" puts the pairs at odd offsets, so an even limit falls inside a pair
            // and the cut moves back by one byte. The 2 is the ellipsis in GBK. An odd
            // LOG_EXCERPT_BYTES would let the last pair fit and break this sum.
            EXPECT_EQ(log_excerpt(wide).size(), LOG_EXCERPT_BYTES - 1 + 2);
        }
    }
    for (const unsigned char alone : {0x80, 0xFF}) {
        SCOPED_TRACE(int(alone));
        // "@" is 0x40, a valid trail byte, so a lead range that is one value too wide would join
        // it to the byte before it and fail the checks below.
        const std::string text{'a', static_cast<char>(alone), '@', 'b'};
        EXPECT_EQ(gbk_char_length(text.data(), 1, text.size()), 1u);
        EXPECT_EQ(gbk_prefix_length(text.c_str(), 2), 2u);
        EXPECT_EQ(gbk_prefix_length(text.c_str(), 3), 3u);
    }
}

TEST(gbk_helpers, log_excerpt_cuts_long_outside_texts) {
    const std::string ellipsis = gbk_from_utf8("…");
    EXPECT_EQ(log_excerpt(std::string(LOG_EXCERPT_BYTES, 'a')),
              std::string(LOG_EXCERPT_BYTES, 'a'));
    // The limit applies to the kept text only; the ellipsis comes on top, so an excerpt can be
    // longer than LOG_EXCERPT_BYTES.
    EXPECT_EQ(log_excerpt(std::string(LOG_EXCERPT_BYTES + 1, 'a')),
              std::string(LOG_EXCERPT_BYTES, 'a') + ellipsis);
    // "宝" is two GBK bytes: the cut falls before a character that does not fit whole.
    std::string wide = "a";
    for (size_t i = 0; i < LOG_EXCERPT_BYTES; i++) wide += gbk_from_utf8("宝");
    EXPECT_EQ(log_excerpt(wide).size(), LOG_EXCERPT_BYTES - 1 + ellipsis.size());
    EXPECT_EQ(log_excerpt(nullptr), "");
}

TEST(gbk_helpers, first_char_without_gbk) {
    struct char_case {
        const char* text;
        const char* expected;
    };
    // The result is the offending character itself, with all its bytes, and "" when the whole text
    // converts. Bytes that are not valid UTF-8 are returned as they stand, so the caller still has
    // something to show.
    const char_case cases[] = {
        {"/home/user/店铺/包.csv", ""},
        {"/home-Björn/a.csv", "ö"},
        {"/tmp/\xF0\x9F\x98\x80/a", "\xF0\x9F\x98\x80"},  // an emoji
        {"/tmp/\xFF/a", "\xFF"},                          // no UTF-8 at all
        {"/tmp/\xE5\xAE", "\xE5\xAE"},                    // cut character
        {"", ""},
    };
    for (const char_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(first_char_without_gbk(c.text), c.expected);
    }
}

TEST(log_text, control_bytes_are_shown_escaped) {
    // Escaping can go byte by byte because no GBK lead or trail byte is below 0x20 or equal to
    // 0x7F. A backslash already in the text is not doubled, so escaping a second time changes
    // nothing, but an escape and the same characters typed as text look alike.
    const struct {
        const char* name;
        std::string text, shown;
    } cases[] = {
        {"escape sequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"first and last controls, DEL", "\x01|\x08|\x0b|\x0c|\x1f|\x7f",
         "\\x01|\\x08|\\x0b|\\x0c|\\x1f|\\x7f"},
        {"tab and line breaks stay", "a\tb\r\nc\nd\re", "a\tb\r\nc\nd\re"},
        {"space and tilde stay", " ~", " ~"},
        // GBK double-byte characters, trail bytes at the bottom and top of their range, and UTF-8.
        {"GBK text", gbk_from_utf8("中文标题") + "\x81\x40\xfe\xfe",
         gbk_from_utf8("中文标题") + "\x81\x40\xfe\xfe"},
        {"UTF-8 text", "标题\xc2\x80", "标题\xc2\x80"},
        {"escaped already", "\\x1b", "\\x1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_control_bytes(c.text), c.shown);
    }
    // For the terminal "\r\n" also becomes "\n", while escape_control_bytes keeps the "\r".
    EXPECT_EQ(terminal_text("a\x1b\r\nb"), "a\\x1b\nb");

    std::vector<std::string> lines;
    {
        // The capture lives in its own block, so it has ended before the collected lines are
        // compared.
        log_capture capture(&lines);
        // log_line escapes by itself: the caller passes the raw title, and the captured line
        // already shows \x1b and \x07 as text.
        log_line("title \x1b]0;owned\x07");
    }
    EXPECT_EQ(lines, std::vector<std::string>{"title \\x1b]0;owned\\x07"});
}

}  // namespace
