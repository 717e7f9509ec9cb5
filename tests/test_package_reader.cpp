// Reading data packages: every generation's head, the encodings, the field forms, the pictures,
// a package of our own writer read back, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "common/shared_state.h"
#include "model/export_options.h"
#include "package/package_columns.h"
#include "package/package_decode.h"
#include "package/package_notes.h"
#include "package/package_pictures.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Package text is built from UTF-8 literals, encoded, written into a temporary directory and read
// back through package_reader, which is opened once and then asked for items until next() stops
// returning 1. Fields come out in GBK, so Chinese expectations pass through gbk() or utf8_of().
// Other tests drive the decoder and the picture parsers directly. Fast paths are held against
// plain ones on random input from fixed seeds, with the input cut into pieces of many sizes. The
// round trip starts from a cache row and compares the columns that our own writer produced.
std::string convert(const std::string& utf8, const char* to) {
    // Four bytes for each input byte leave room for the encodings used here: an ASCII byte grows
    // to two in UTF-16LE, and a three-byte Chinese character shrinks to two. The extra 8 keep the
    // buffer non-empty for empty input.
    std::string out(utf8.size() * 4 + 8, '\0');
    size_t produced = 0;
    EXPECT_GE(
        text_convert("UTF-8", to, utf8.data(), utf8.size(), out.data(), out.size(), &produced), 0);
    // Without the cut the unused tail would stay as NUL bytes, which the reader refuses.
    out.resize(produced);
    return out;
}

// Pass false for a fragment appended to text that already has its mark, or for a file meant to
// have none.
std::string utf16(const std::string& utf8, bool mark = true) {
    return (mark ? std::string("\xFF\xFE") : "") + convert(utf8, "UTF-16LE");
}

// The text goes over as a C string and so ends at its first NUL. A case that needs a NUL in GBK
// appends it after the conversion.
std::string gbk(const std::string& utf8) {
    return gbk_from_utf8(utf8.c_str());
}

// A view need not end in a NUL, so it is copied into a string before c_str() is taken.
std::string utf8_of(std::string_view gbk_text) {
    return utf8_from_gbk(std::string(gbk_text).c_str());
}

// The head line of the first `count` known columns, keys or captions; `old`: the captions of
// the oldest generations, which name list_time 发布时间.
std::string head_line(int count, bool captions, bool old = false) {
    std::string line;
    for (int i = 0; i < count; i++) {
        if (i > 0) line += '\t';
        const bool list_time = std::string(package_columns[i].key) == "list_time";
        line += !captions          ? package_columns[i].key
                : old && list_time ? "发布时间"
                                   : package_columns[i].caption;
    }
    return line;
}

// An item line of `count` columns whose values name their keys: "v_title", ... (quoted
// every other column, as writers differ).
std::string item_line(int count) {
    std::string line;
    for (int i = 0; i < count; i++) {
        if (i > 0) line += '\t';
        const std::string value = std::string("v_") + package_columns[i].key;
        line += i % 2 ? "\"" + value + "\"" : value;
    }
    return line;
}

// One value for a whole reading. opened ends as 1 only when the file was read to its end; a
// refusal by open() or by a later next() both leave -1 with the message in error, so tests need
// not tell the two apart.
struct read_result {
    int opened = 0;
    std::string error;
    package_head head;
    std::vector<package_item> items;
    std::vector<package_problem> problems;
    std::string folder;
};

// Reads `bytes` written as `name` into `dir`, item by item.
read_result read_bytes(const temp_dir& dir, const std::string& bytes,
                       const std::string& name = "p.csv") {
    read_result result;
    const std::string path = dir.write(name, bytes);
    package_reader reader;
    result.opened = reader.open(path);
    if (result.opened < 0) {
        result.error = reader.error();
        return result;
    }
    // Head and folder are copied because the reader lives only as long as this function.
    result.head = reader.head();
    result.folder = reader.folder();
    for (;;) {
        package_item item;
        const int got = reader.next(&item);
        if (got <= 0) {
            if (got < 0) result.error = reader.error();
            // A failure part way overrides the successful open, but the items read before it stay
            // in the result. The line limit test counts on finding that one item.
            result.opened = got < 0 ? -1 : 1;
            break;
        }
        result.items.push_back(std::move(item));
    }
    // An item points to its head, and so far that was the reader's. The pointer is moved to the
    // copy held with the items.
    for (package_item& item : result.items) item.head = &result.head;
    // Fetched after the loop, so that problems noted while items were being read are included.
    result.problems = reader.problems();
    return result;
}

// -- Heads of every generation --------------------------------------------------------------

struct head_case {
    const char* name;
    int keys;          // key line columns (0: none)
    int captions;      // captions line columns (0: none)
    bool version;      // "version 1.00" first
    bool old = false;  // the captions of the oldest generations
};

// Every generation public writers use (34, 41, 45, 54, 58, 60, 63 and 67 columns) by its keys
// and by its captions alone.
const head_case head_cases[] = {
    {"keys_41", 41, 41, true},
    {"keys_58", 58, 58, true},
    {"keys_60_ours", 60, 60, true},
    {"keys_63", 63, 63, true},
    {"keys_67", 67, 67, true},
    {"keys_67_with_65_captions", 67, 65, true},
    {"no_version_line", 60, 60, false},
    {"keys_without_captions", 60, 0, true},
    {"captions_only_34", 0, 34, false, true},
    {"captions_only_41", 0, 41, false, true},
    {"captions_only_45", 0, 45, false, true},
    {"captions_only_54", 0, 54, false},
    {"captions_only_58", 0, 58, false},
    {"captions_only_60_with_version", 0, 60, true},
    {"captions_only_63", 0, 63, false},
    {"captions_only_67", 0, 67, false},
    {"captions_only_67_old_list_time", 0, 67, false, true},
};

class package_head_test : public ::testing::TestWithParam<head_case> {};

TEST_P(package_head_test, every_column_is_found_by_its_name) {
    const head_case& c = GetParam();
    const int columns = c.keys ? c.keys : c.captions;
    std::string text = c.version ? "version 1.00\n" : "";
    if (c.keys) text += head_line(c.keys, false) + "\n";
    if (c.captions) text += head_line(c.captions, true, c.old) + "\n";
    const long first_line = (c.version ? 1 : 0) + (c.keys ? 1 : 0) + (c.captions ? 1 : 0) + 1;
    text += item_line(columns) + "\n" + item_line(columns) + "\n";
    temp_dir dir;
    const read_result r = read_bytes(dir, utf16(text));
    ASSERT_EQ(r.opened, 1) << r.error;
    EXPECT_EQ(r.head.version_line, c.version);
    EXPECT_EQ(r.head.captions_only, c.keys == 0);
    EXPECT_EQ(r.head.fields(), static_cast<size_t>(columns));
    for (int i = 0; i < columns; i++) EXPECT_EQ(r.head.keys[i], package_columns[i].key);
    EXPECT_TRUE(r.problems.empty()) << r.problems[0].key << ": " << r.problems[0].reason;
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].line, first_line);
    EXPECT_EQ(r.items[1].line, first_line + 1);
    for (int i = 0; i < PACKAGE_KNOWN_COLUMNS; i++) {
        const std::string key = package_columns[i].key;
        EXPECT_EQ(r.items[1].get(key.c_str()), i < columns ? "v_" + key : "") << key;
    }
}

// The case name becomes part of the test name, so names must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(generations, package_head_test, ::testing::ValuesIn(head_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(package_head, columns_found_by_key_wherever_they_stand_and_unknown_keys_kept) {
    // One writer moved description to the third column; an unknown key is kept and named once.
    const std::string text =
        "version 1.00\ntitle\tcid\tdescription\tprice\tfuture_key\n"
        "宝贝名称\t宝贝类目\t宝贝描述\t宝贝价格\t未来\n"
        "\"T1\"\t5\t\"D1\"\t1.00\tF1\n\"T2\"\t6\t\"D2\"\t2.00\tF2\n";
    temp_dir dir;
    const read_result r = read_bytes(dir, utf16(text));
    ASSERT_EQ(r.opened, 1) << r.error;
    ASSERT_EQ(r.items.size(), 2u);
    // Here description is the third column, so a lookup by its usual place would return another
    // field.
    EXPECT_EQ(r.items[1].get("description"), "D2");
    EXPECT_EQ(r.items[1].get("price"), "2.00");
    EXPECT_EQ(r.items[1].get("future_key"), "F2");
    EXPECT_EQ(r.items[1].get("num"), "");
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].key, "future_key");
    EXPECT_EQ(r.problems[0].line, 2);
}

// -- Encodings and line ends ---------------------------------------------------------------

struct encoding_case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    std::string (*encode)(const std::string& utf8);
    package_encoding expected;
};

// Three of the five carry no mark, so for them the reader must tell UTF-16LE, UTF-8 and GBK apart
// by the bytes alone.
const encoding_case encoding_cases[] = {
    {"utf16le_mark", [](const std::string& t) { return utf16(t); }, package_encoding::utf16le},
    {"utf16le_plain", [](const std::string& t) { return utf16(t, false); },
     package_encoding::utf16le},
    {"utf8_mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, package_encoding::utf8},
    {"utf8_plain", [](const std::string& t) { return t; }, package_encoding::utf8},
    {"gbk", [](const std::string& t) { return gbk(t); }, package_encoding::gbk},
};

class package_encoding_test : public ::testing::TestWithParam<encoding_case> {};

TEST_P(package_encoding_test, decided_by_mark_then_content_with_lf_and_crlf) {
    const encoding_case& c = GetParam();
    // A captions-only head: its only ASCII are the TABs and line ends.
    for (const char* end : {"\n", "\r\n"}) {
        const std::string rest(39, '\t');  // the other columns, empty
        const std::string text = head_line(41, true) + end + "\"连衣裙 €\"\t50010850" + rest + end +
                                 "\"第二\"\t1" + rest;  // the last line without its end
        temp_dir dir;
        package_reader reader;
        ASSERT_EQ(reader.open(dir.write("p.csv", c.encode(text))), 1) << reader.error();
        EXPECT_EQ(reader.encoding(), c.expected);
        package_item item;
        ASSERT_EQ(reader.next(&item), 1);
        EXPECT_EQ(utf8_of(item.get("title")), "连衣裙 €");
        EXPECT_EQ(item.get("cid"), "50010850");
        ASSERT_EQ(reader.next(&item), 1);
        EXPECT_EQ(utf8_of(item.get("title")), "第二");
        EXPECT_EQ(item.get("cid"), "1");
        EXPECT_EQ(item.line, 3);
        EXPECT_EQ(reader.next(&item), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(encodings, package_encoding_test, ::testing::ValuesIn(encoding_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A small package whose only ASCII are four TABs and line ends: without a mark, the whole file
// decides (a sample's sixteen ASCII units are more than it has).
TEST(package_encoding, a_small_package_is_decided_by_the_whole_file) {
    const std::string text = "宝贝名称\t宝贝价格\n连衣裙\t九\n";
    for (const encoding_case& c : encoding_cases) {
        temp_dir dir;
        package_reader reader;
        ASSERT_EQ(reader.open(dir.write("p.csv", c.encode(text))), 1) << c.name << reader.error();
        EXPECT_EQ(reader.encoding(), c.expected) << c.name;
        package_item item;
        ASSERT_EQ(reader.next(&item), 1) << c.name << reader.error();
        EXPECT_EQ(utf8_of(item.get("title")), "连衣裙") << c.name;
        EXPECT_EQ(utf8_of(item.get("price")), "九") << c.name;
    }
}

TEST(package_decode, pieces_cut_anywhere_decode_as_the_whole) {
    // The emoji has no GBK form: dropped, its mark left in its place.
    const std::string text = "a连衣裙\tb😀c\n€";
    for (package_encoding encoding :
         {package_encoding::utf16le, package_encoding::utf8, package_encoding::gbk}) {
        const std::string bytes = encoding == package_encoding::utf16le ? convert(text, "UTF-16LE")
                                  : encoding == package_encoding::utf8  ? text
                                                                        : gbk(text);
        gbk_decoder whole(encoding), bytewise(encoding);
        std::string a, b;
        whole.feed(bytes.data(), bytes.size(), &a);
        whole.finish();
        for (char c : bytes) bytewise.feed(&c, 1, &b);
        bytewise.finish();
        EXPECT_EQ(a, encoding == package_encoding::gbk
                         ? gbk(text)
                         : gbk("a连衣裙\tb") + DROPPED_MARK + gbk("c\n€"))
            << package_encoding_name(encoding);
        EXPECT_EQ(b, a) << package_encoding_name(encoding);
        EXPECT_EQ(bytewise.dropped(), whole.dropped());
        EXPECT_EQ(whole.dropped(), encoding == package_encoding::gbk ? 0 : 1);
    }
}

// Broken UTF-8 cut by the end of a piece reads as it does whole: a byte that continues no
// character is read again (an LF or TAB after a broken lead is kept), and a malformed character
// loses each of its bytes, each leaving a mark.
TEST(package_decode, broken_utf8_cut_anywhere_decodes_as_the_whole) {
    const std::string m(1, DROPPED_MARK);
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
        long dropped;
    } cases[] = {
        {"lead before TAB", "a\xE4\tb\n", "a" + m + "\tb\n", 1},
        {"lead, ASCII, LF", "a\xEE\x3F\nb", "a" + m + "?\nb", 1},
        {"two of three bytes before LF", "a\xE4\xB8\nc", "a" + m + m + "\nc", 2},
        {"overlong", "\xE0\x80\x80x", m + m + m + "x", 3},
        {"surrogate", "\xED\xA0\x80y", m + m + m + "y", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80z", m + m + m + m + "z", 4},
        {"cut by the end", "z\xE4\xB8", "z", 1},
    };
    for (const auto& c : cases) {
        for (size_t piece = 1; piece <= 4; piece++) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            gbk_decoder decoder(package_encoding::utf8);
            std::string out;
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                decoder.feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at), &out);
            decoder.finish();
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(decoder.dropped(), c.dropped);
        }
    }
}

// Random UTF-16LE made of runs of the kinds of unit the vector path tells apart: ASCII (NUL
// and TAB among it), Chinese, characters GBK lacks, one-byte GBK forms, paired and lone
// surrogates.
std::string random_utf16(std::mt19937* random, size_t units) {
    // Both bounds are inclusive, which is why the draw below adds 1 to the width. The second kind
    // spans eleven units, NUL to LF, so about one unit in eleven of such a run is a NUL.
    static const std::vector<std::pair<uint16_t, uint16_t>> kinds = {
        {0x20, 0x7E},     {0x00, 0x0A},     {0x4E00, 0x9FA5}, {0x0100, 0x017F}, {0x3000, 0x303F},
        {0xD800, 0xDBFF}, {0xDC00, 0xDFFF}, {0xE000, 0xF8FF}, {0xFF00, 0xFFFF}, {0x80, 0xFF}};
    std::string bytes;
    // The size is checked only between runs, so the text may pass the wanted length by up to 39
    // units.
    while (bytes.size() < units * 2) {
        const auto& [low, high] = kinds[(*random)() % kinds.size()];
        // Runs of 1 to 40 units give the vector path stretches of one kind as well as changes of
        // kind at shifting offsets.
        const size_t run = 1 + (*random)() % 40;
        for (size_t i = 0; i < run; i++) {
            const uint16_t unit = static_cast<uint16_t>(low + (*random)() % (high - low + 1));
            // Low byte first, as UTF-16LE wants it.
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    }
    return bytes;
}

TEST(package_decode, vector_path_gives_the_bytes_of_the_plain_one) {
    // The seed is fixed, so a round number in a failure message names the same input on the next
    // run.
    std::mt19937 random(20240601);
    for (int round = 0; round < 200; round++) {
        const std::string bytes = random_utf16(&random, 1 + random() % 3000);
        // The second argument forces the plain path; leaving it out gives the path under test.
        gbk_decoder plain(package_encoding::utf16le, true), fast(package_encoding::utf16le);
        std::string expected, got;
        plain.feed(bytes.data(), bytes.size(), &expected);
        plain.finish();
        // Pieces of any length, odd ones cutting units in two.
        bool nul = false;
        for (size_t at = 0; at < bytes.size();) {
            // Odd rounds cut pieces of at most 100 bytes and so cross many boundaries. Even rounds
            // allow up to 6000, enough to take most texts in a few long stretches.
            const size_t longest = round % 2 ? 100 : 6000;
            const size_t piece = std::min<size_t>(bytes.size() - at, 1 + random() % longest);
            fast.feed(bytes.data() + at, piece, &got);
            // The flag is collected after each piece and or-ed, so that a NUL in an early piece
            // still counts at the end.
            nul |= fast.take_nul();
            at += piece;
        }
        fast.finish();
        // Stops the test at the first difference; later rounds would only repeat long dumps.
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(fast.dropped(), plain.dropped()) << "round " << round;
        // A NUL is kept in the decoded text, so the plain output itself tells whether the flag
        // should have been raised.
        EXPECT_EQ(nul, expected.find('\0') != std::string::npos) << "round " << round;
    }
}

// -- Field forms ---------------------------------------------------------------------------

TEST(package_fields, quoted_and_unquoted_forms_and_their_line_numbers) {
    const std::string text = head_line(4, false) + "\n" +
                             // quoted: "" escapes, TAB, LF and CR LF inside; unquoted with a quote
                             "\"a \"\"q\"\"\tb\nc\r\nd\"\t12\t\t5\"6\n" +
                             // unquoted texts, an empty quoted field, CR LF
                             "plain text\t\"\"\tx\ty\r\n" +
                             // a last TAB gives an empty last field
                             "only\t1\t2\t\n" + "\n" +  // an empty line is passed over
                             "last\t1\t2\t3";
    temp_dir dir;
    const read_result r = read_bytes(dir, utf16(text));
    ASSERT_EQ(r.opened, 1) << r.error;
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].fields,
              (std::vector<std::string>{"a \"q\"\tb\nc\r\nd", "12", "", "5\"6"}));
    EXPECT_EQ(r.items[0].line, 2);
    EXPECT_EQ(r.items[1].fields, (std::vector<std::string>{"plain text", "", "x", "y"}));
    EXPECT_EQ(r.items[1].line, 5);
    EXPECT_EQ(r.items[2].fields, (std::vector<std::string>{"only", "1", "2", ""}));
    EXPECT_EQ(r.items[2].line, 6);
    EXPECT_EQ(r.items[3].fields, (std::vector<std::string>{"last", "1", "2", "3"}));
    EXPECT_EQ(r.items[3].line, 8);
    for (const package_item& item : r.items) EXPECT_TRUE(item.problems.empty()) << item.line;
}

// "line: key: reason" of each problem, for comparing readings.
std::vector<std::string> problem_lines(const std::vector<package_problem>& problems) {
    std::vector<std::string> lines;
    for (const package_problem& p : problems)
        lines.push_back(std::to_string(p.line) + ": " + p.key + ": " + p.reason +
                        (p.unread ? " (unread)" : ""));
    return lines;
}

// Writers that do not quote a description cut the item's line at each line break in it: the
// lines that complete it are joined with the breaks that cut them, any other line of another
// field count is refused by its number. A TAB after every line is no field.
TEST(package_fields, lines_of_another_field_count_are_joined_where_they_complete_an_item) {
    const std::string text = std::string("title\tcid\tdescription\tprice\tnum\n") +
                             "t1\t1\tpara one\npara two\t2\t3\n" +  // 2-3: the description cut
                             "t2\t1\tp1\r\n\r\np2\t2\t3\r\n" +      // 4-6: an empty line inside
                             "t3\tline a\nline b\tdesc\t2\t3\n" +   // 7-8: another column cut
                             "t4\t1\ta\nb\nc\t2\t3\n" +             // 9-11: three pieces
                             "t5\t1\td\t2\t3\t4\n" +                // 12: a field too many
                             "t6\t1\td\t2\t3\t\n" +                 // 13: a TAB after the last
                             "t7\t1\ta\nb\t2\t3\t\n" +              // 14-15: cut, and the TAB
                             "t8\t1\n" +                            // 16: cut, an item follows
                             "t9\t1\td\t2\t3\n" +                   // 17
                             "t10\t1\ta\nb\tc\td\te\tf\tg\n" +      // 18-19: too many together
                             "t11\t1\td\t2\t3\n" +                  // 20
                             "t12\t1";                              // 21: cut by the end
    for (const std::string& bytes : {utf16(text), gbk(text), text}) {
        temp_dir dir;
        const read_result r = read_bytes(dir, bytes);
        ASSERT_EQ(r.opened, 1) << r.error;
        std::vector<std::string> titles, descriptions;
        std::vector<long> lines;
        std::vector<package_problem> problems;
        for (const package_item& item : r.items) {
            EXPECT_EQ(item.fields.size(), 5u) << item.line;
            titles.emplace_back(item.get("title"));
            descriptions.emplace_back(item.get("description"));
            lines.push_back(item.line);
            problems.insert(problems.end(), item.problems.begin(), item.problems.end());
        }
        problems.insert(problems.end(), r.problems.begin(), r.problems.end());
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"t1", "t2", "t3", "t4", "t6", "t7", "t9", "t11"}));
        EXPECT_EQ(descriptions,
                  (std::vector<std::string>{"para one\npara two", "p1\r\n\r\np2", "desc", "a\nb\nc",
                                            "d", "a\nb", "d", "d"}));
        EXPECT_EQ(std::string(r.items[2].get("cid")), "line a\nline b");
        EXPECT_EQ(lines, (std::vector<long>{2, 4, 7, 9, 13, 14, 17, 20}));
        const std::string joined = "是一个宝贝：字段中的换行没有加引号，已接起来读取";
        EXPECT_EQ(problem_lines(problems),
                  (std::vector<std::string>{
                      "2: description: 第 2 至 3 行" + joined,
                      "4: description: 第 4 至 6 行" + joined,
                      "7: cid: 第 7 至 8 行" + joined,
                      "9: description: 第 9 至 11 行" + joined,
                      "12: : 这一行有 6 个字段，表头有 5 个，未读取 (unread)",
                      "14: description: 第 14 至 15 行" + joined,
                      "16: : 这一行有 2 个字段，表头有 5 个，未读取 (unread)",
                      "18: : 这一行有 3 个字段，表头有 5 个，未读取 (unread)",
                      "19: : 这一行有 6 个字段，表头有 5 个，未读取 (unread)",
                      "21: : 这一行有 2 个字段，表头有 5 个，未读取 (unread)",
                  }));
    }
}

// An unpaired quote inside a quoted field (a writer's undoubled <font color="blue">, a title
// quoting a word) is a quote of the text: kept, and noted by line, column and place.
TEST(package_fields, an_unpaired_quote_in_a_quoted_field_is_text) {
    const std::string text = std::string("title\tcid\tprice\n") +
                             "\"Red \"Star\" 连衣裙\"\t1\t\"<font color=\"blue\">蓝</font>\"\n" +
                             "\"ok\"\t\"a\"\"b\"\t\"\"\n" +  // "" stays one quote
                             "\"end\"x\"\t2\t3";             // a quote the end of the file closes
    for (const std::string& bytes : {utf16(text), gbk(text), text}) {
        temp_dir dir;
        const read_result r = read_bytes(dir, bytes);
        ASSERT_EQ(r.opened, 1) << r.error;
        ASSERT_EQ(r.items.size(), 3u);
        EXPECT_EQ(utf8_of(r.items[0].get("title")), "Red \"Star\" 连衣裙");
        EXPECT_EQ(utf8_of(r.items[0].get("price")), "<font color=\"blue\">蓝</font>");
        EXPECT_EQ(std::string(r.items[1].get("cid")), "a\"b");
        EXPECT_EQ(std::string(r.items[2].get("title")), "end\"x");
        EXPECT_EQ(problem_lines(r.items[0].problems),
                  (std::vector<std::string>{
                      "2: title: 第 5 个字符起有 2 个不成对的引号，已作为文字保留",
                      "2: price: 第 13 个字符起有 2 个不成对的引号，已作为文字保留"}));
        EXPECT_TRUE(r.items[1].problems.empty());
        EXPECT_EQ(
            problem_lines(r.items[2].problems),
            (std::vector<std::string>{"4: title: 第 4 个字符是不成对的引号，已作为文字保留"}));
    }
}

// Fields are cut on the text as written: a character without a GBK form leaves its own field
// only (before a quote it used to make the quote an opening one), named by line, column and
// place.
TEST(package_fields, a_character_without_a_gbk_form_leaves_its_own_field_only) {
    const std::string text =
        std::string("title\tcid\tprice\n") + "😀\"好\t1\t2\n" +  // unquoted: the quote stays text
        "ä\"Häagen\"\t1\t2\n" +                                 // two in one field
        "\"a😀\"\t\"ö\"\"x\"\t😀\n" +  // before a closing quote; a field of it alone
        "\"q\"😀w\"\t3\t4\n" +        // after a quote: the quote is text
        "x\tpa😀\n😀b\t5\n" +          // in both lines of a cut field: counted as one's
        "y\tqq\n😀c\t6\n";            // in the second: its place in the joined field
    for (const bool utf16_text : {true, false}) {
        temp_dir dir;
        const read_result r = read_bytes(dir, utf16_text ? utf16(text) : text);
        ASSERT_EQ(r.opened, 1) << r.error;
        ASSERT_EQ(r.items.size(), 6u);
        EXPECT_EQ(r.items[4].fields, (std::vector<std::string>{"x", "pa\nb", "5"}));
        EXPECT_EQ(r.items[5].fields, (std::vector<std::string>{"y", "qq\nc", "6"}));
        EXPECT_EQ(utf8_of(r.items[0].get("title")), "\"好");
        EXPECT_EQ(std::string(r.items[0].get("cid")), "1");
        EXPECT_EQ(std::string(r.items[1].get("title")), "\"Hagen\"");
        EXPECT_EQ(r.items[2].fields, (std::vector<std::string>{"a", "\"x", ""}));
        EXPECT_EQ(r.items[3].fields, (std::vector<std::string>{"q\"w", "3", "4"}));
        const std::string no_gbk = std::string("不能用 GBK 表示（或不是 ") +
                                   (utf16_text ? "UTF-16LE" : "UTF-8") + " 字符），已略去";
        std::vector<package_problem> problems;
        for (const package_item& item : r.items)
            problems.insert(problems.end(), item.problems.begin(), item.problems.end());
        EXPECT_EQ(problem_lines(problems),
                  (std::vector<std::string>{
                      "2: title: 第 1 个字符" + no_gbk,
                      "3: title: 第 1 个字符起有 2 个字符" + no_gbk,
                      "4: title: 第 2 个字符" + no_gbk,
                      "4: cid: 第 1 个字符" + no_gbk,
                      "4: price: 第 1 个字符" + no_gbk,
                      "5: title: 第 2 个字符是不成对的引号，已作为文字保留",
                      "5: title: 第 3 个字符" + no_gbk,
                      "6: cid: 第 6 至 7 行是一个宝贝：字段中的换行没有加引号，已接起来读取",
                      "6: cid: 第 3 个字符起有 2 个字符" + no_gbk,
                      "8: cid: 第 8 至 9 行是一个宝贝：字段中的换行没有加引号，已接起来读取",
                      "8: cid: 第 4 个字符" + no_gbk,
                  }));
        EXPECT_TRUE(r.problems.empty()) << r.problems[0].reason;
    }
}

TEST(package_fields, pieces_of_any_size_read_as_the_whole) {
    // Every state of the parser and the decoders meets the end of a piece somewhere: quoted line
    // breaks, a lone CR, a line refused, an unpaired quote, a character without a GBK form before
    // a quote, a line cut and joined.
    const std::string emoji = "😀";
    const std::string text =
        head_line(4, false) + "\r\n" + "\"a \"\"引号\"\"\tb\r\nc\"\t12\t\t\"连衣裙😀\"\r\n" +
        "plain\t\"\"\"\"\tx\ty\r" + "bad\t1\n" + "\"\"\"\"\"\"\t中文\t€\t\"last\"\n" +
        "😀\"好\t\"<font color=\"blue\">\"\tpara\r\nrest\tlast\"";
    const std::vector<std::string> first = {gbk("a \"引号\"\tb\r\nc"), "12", "", gbk("连衣裙")};
    const std::vector<std::string> second = {"plain", "\"", "x", "y"};
    const std::vector<std::string> third = {"\"\"", gbk("中文"), gbk("€"), "last"};
    // Without the emoji (GBK has none) the last line begins with a quoted field.
    const std::vector<std::string> fourth = {gbk("\"好"), "<font color=\"blue\">", "para\r\nrest",
                                             "last\""};
    for (const std::string& bytes : {utf16(text), text, gbk(text)}) {
        const bool no_emoji = bytes == gbk(text);
        temp_dir dir;
        const std::string path = dir.write("p.csv", bytes);
        std::vector<std::vector<std::string>> whole;
        std::vector<long> lines;
        std::vector<std::string> problems;
        for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5), size_t(7)}) {
            package_reader reader(piece == 0 ? PACKAGE_READ_PIECE : piece);
            ASSERT_EQ(reader.open(path), 1) << piece << ": " << reader.error();
            std::vector<std::vector<std::string>> items;
            std::vector<long> at;
            std::vector<package_problem> seen;
            package_item item;
            while (reader.next(&item) == 1) {
                items.push_back(item.fields);
                at.push_back(item.line);
                seen.insert(seen.end(), item.problems.begin(), item.problems.end());
            }
            seen.insert(seen.end(), reader.problems().begin(), reader.problems().end());
            if (piece == 0) {
                whole = items;
                lines = at;
                problems = problem_lines(seen);
                if (!no_emoji) {
                    EXPECT_EQ(whole, (std::vector<std::vector<std::string>>{first, second, third,
                                                                            fourth}));
                    EXPECT_EQ(lines, (std::vector<long>{2, 4, 6, 7}));
                    const std::string no_gbk = "不能用 GBK 表示（或不是 " +
                                               std::string(bytes == text ? "UTF-8" : "UTF-16LE") +
                                               " 字符），已略去";
                    EXPECT_EQ(problems,
                              (std::vector<std::string>{
                                  "2: stuff_status: 第 4 个字符" + no_gbk,
                                  "5: : 这一行有 2 个字段，表头有 4 个，未读取 (unread)",
                                  "7: seller_cids: 第 7 至 8 行是一个宝贝：字段中的换行没有加引号，"
                                  "已接起来读取",
                                  "7: title: 第 1 个字符" + no_gbk,
                                  "7: cid: 第 13 个字符起有 2 个不成对的引号，已作为文字保留"}));
                }
                continue;
            }
            EXPECT_EQ(items, whole) << "pieces of " << piece;
            EXPECT_EQ(at, lines) << "pieces of " << piece;
            EXPECT_EQ(problem_lines(seen), problems) << "pieces of " << piece;
        }
    }
}

// -- Pictures --------------------------------------------------------------------------------

TEST(package_pictures, entries_and_description_paths_resolve_to_the_package_folder) {
    temp_dir dir;
    std::filesystem::create_directories(dir.file("shop/desc"));
    std::filesystem::create_directories(dir.file("shop/contentPic"));
    for (const char* name : {"shop/m1.tbi", "shop/s1.tbi", "shop/desc/d1.jpg",
                             "shop/contentPic/c1.jpg", "shop/w1.jpg"})
        dir.write(name, "x");
    // Entries end in ';'. Only m1.tbi and s1.tbi exist, so m2 has just its address; m3 lacks the
    // colon before '|'.
    const std::string picture =
        "m1:1:0:|;m2:1:1:|http://img/m2.jpg;m3:1:2|;s1:2:0:1627207:28341|;bad entry;"
        "s2:2:0:1627207|;";
    // Quotes are doubled because the description is itself a quoted field; after parsing, the tags
    // have ordinary ones.
    const std::string description =
        "<p><img src=\"\"Z:\\home\\u\\shop\\desc\\d1.jpg\"\"><IMG SRC='X:\\pics\\gone.jpg'>"
        "<img src=\"\"contentPic/c1.jpg\"\"><img src=\"\"http://img/web.jpg\"\"></p>";
    const std::string text = "title\tpicture\tdescription\twireless_desc\n\"t\"\t\"" + picture +
                             "\"\t\"" + description +
                             "\"\t\"<wapDesc><img>D:\\w\\w1.jpg</img><img>https://x/y.jpg</img>"
                             "</wapDesc>\"\n";
    const read_result r = read_bytes(dir, utf16(text), "shop.csv");
    ASSERT_EQ(r.opened, 1) << r.error;
    // The folder is the package's path without its extension: shop.csv goes with shop.
    EXPECT_EQ(r.folder, dir.file("shop"));
    ASSERT_EQ(r.items.size(), 1u);
    const package_item& item = r.items[0];
    // Six entries are written and four remain, since the two unreadable ones become problems
    // instead of empty entries.
    ASSERT_EQ(item.pictures.size(), 4u);
    EXPECT_EQ(item.pictures[0].name, "m1");
    EXPECT_EQ(item.pictures[0].type, 1);
    EXPECT_EQ(item.pictures[0].file, dir.file("shop/m1.tbi"));
    EXPECT_TRUE(item.pictures[0].present);
    EXPECT_FALSE(item.pictures[1].present);
    EXPECT_EQ(item.pictures[1].url, "http://img/m2.jpg");
    EXPECT_EQ(item.pictures[1].position, 1);
    EXPECT_EQ(item.pictures[2].name, "m3");  // the dropped colon
    EXPECT_EQ(item.pictures[2].position, 2);
    EXPECT_EQ(item.pictures[3].type, 2);
    EXPECT_EQ(item.pictures[3].pid_vid, "1627207:28341");
    EXPECT_TRUE(item.pictures[3].present);
    ASSERT_EQ(item.problems.size(), 2u);  // "bad entry" and the SKU entry without its vid
    EXPECT_EQ(item.problems[0].key, "picture");
    EXPECT_EQ(item.problems[0].line, 2);

    // Three local paths from the description come first, then one from wireless_desc. The pictures
    // with a web address are not listed.
    ASSERT_EQ(item.desc_pictures.size(), 4u);
    // The Windows path does not exist here; its last part, d1.jpg, is what finds the file in the
    // package's desc folder.
    EXPECT_EQ(item.desc_pictures[0].file, dir.file("shop/desc/d1.jpg"));
    EXPECT_EQ(item.desc_pictures[1].path, "X:\\pics\\gone.jpg");
    // A local path without a matching file stays in the list with its path as written, and the
    // empty file shows that nothing was found.
    EXPECT_EQ(item.desc_pictures[1].file, "");
    EXPECT_EQ(item.desc_pictures[2].file, dir.file("shop/contentPic/c1.jpg"));
    EXPECT_EQ(item.desc_pictures[3].key, "wireless_desc");
    EXPECT_EQ(item.desc_pictures[3].file, dir.file("shop/w1.jpg"));
}

// The file name is what follows the last '\\' or '/', wherever it stands against the sixteen
// bytes looked at together: names of every length up to past two blocks, after every form of
// path.
TEST(package_pictures, the_name_after_the_last_separator_is_looked_up) {
    temp_dir dir;
    std::filesystem::create_directories(dir.file("shop/desc"));
    std::vector<std::string> names;
    for (size_t length = 1; length <= 36; length++) {
        // A name is n's with the last digit of its length at the end: length 12 gives eleven n's
        // and a 2. The lengths all differ, so no two names are equal and a cut name finds the
        // wrong file or none.
        names.push_back(std::string(length - 1, 'n') + std::to_string(length % 10));
        dir.write("shop/desc/" + names.back(), "x");
    }
    package_folder_index folder(dir.file("shop"));
    // Several prefixes mix both separators, and the later one must win: in C:\0123456789abcdef/
    // the name starts after the '/', although a '\' stands earlier.
    for (const std::string prefix : {"", "/", "\\", "Z:\\", "Z:\\home\\user\\shop\\desc\\",
                                     "Z:/a\\b/", "desc/", "x\\desc\\", "C:\\0123456789abcdef/"})
        for (const std::string& name : names) {
            const std::string description = "<img src=\"" + prefix + name + "\">";
            std::vector<desc_picture> pictures;
            size_t used = 0;
            find_desc_pictures(description, "description", folder, &pictures, &used);
            ASSERT_EQ(used, 1u) << description;
            EXPECT_EQ(pictures[0].file, dir.file("shop/desc/" + name)) << description;
        }
}

TEST(package_pictures, entry_forms_read_into_reused_entries) {
    struct entry_case {
        const char* text;
        int type;  // 0: no entry
        int position;
        const char* pid_vid;
    };
    const entry_case cases[] = {
        {"n:2:3:1627207:28341|http://u", 2, 3, "1627207:28341"},
        {"n:1:0:|", 1, 0, ""},  // after a SKU entry in the same place: no pid:vid left
        {"n:0:4:|", 1, 4, ""},  // type 0: a main picture
        {"n:1:7|", 1, 7, ""},
        {"n:2:1:5:6:|", 2, 1, "5:6"},
        {"n:1:123456789:|", 1, 123456789, ""},
        {"n:1:1234567890:|", 1, -1, ""},
        {"n:1:0::|", 0, 0, ""},
        {"n:2:0:1:2:3|", 0, 0, ""},
        {"n:1:0:::::::::|", 0, 0, ""},
        {"n:2:0:1|", 0, 0, ""},
        {":1:0:|", 0, 0, ""},
        {"n:1:x:|", 0, 0, ""},
        {"n:3:0:|", 0, 0, ""},
        {"n:1:0:", 0, 0, ""},
    };
    package_folder_index folder("/nonexistent");
    std::vector<picture_entry> entries;
    for (const entry_case& c : cases) {
        std::vector<package_problem> problems;
        parse_picture_entries(c.text, folder, 2, &entries, &problems);
        if (c.type == 0) {
            EXPECT_TRUE(entries.empty()) << c.text;
            EXPECT_EQ(problems.size(), 1u) << c.text;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.text;
        EXPECT_TRUE(problems.empty()) << c.text;
        EXPECT_EQ(entries[0].name, "n") << c.text;
        EXPECT_EQ(entries[0].type, c.type) << c.text;
        EXPECT_EQ(entries[0].position, c.position) << c.text;
        EXPECT_EQ(entries[0].pid_vid, c.pid_vid) << c.text;
        EXPECT_EQ(entries[0].file, "/nonexistent/n.tbi") << c.text;
        EXPECT_FALSE(entries[0].present) << c.text;
    }
}

// "201102\goods_img\NAME:0:0:|;" as one shop system writes its pictures: a file of that
// subfolder, with either separator; a name that could lead out of the folder is never looked up.
TEST(package_pictures, names_with_a_relative_folder_name_files_of_that_subfolder) {
    temp_dir dir;
    std::filesystem::create_directories(dir.file("shop/201102/goods_img"));
    std::filesystem::create_directories(dir.file("shop/图片"));
    for (const char* name : {"shop/201102/goods_img/a.tbi", "shop/b.tbi", "shop/图片/誠.tbi"})
        dir.write(name, "x");
    const struct {
        std::string text;  // UTF-8
        const char* file;  // under the folder, "" when it is not there
    } cases[] = {
        {"201102\\goods_img\\a:0:0:|;", "shop/201102/goods_img/a.tbi"},
        {"201102/goods_img/a:1:0:|;", "shop/201102/goods_img/a.tbi"},
        {"201102\\goods_img/a:1:0:|;", "shop/201102/goods_img/a.tbi"},
        {"图片\\誠:1:0:|;", "shop/图片/誠.tbi"},  // 誠 is D5 5C in GBK: its second byte is a '\\'
        {"201102\\goods_img\\missing:0:0:|;", ""},
        {"201102\\goods_img\\..\\..\\b:1:0:|;", ""},
        {"..\\shop\\b:1:0:|;", ""},
        {"\\b:1:0:|;", ""},
        {"/b:1:0:|;", ""},
    };
    package_folder_index folder(dir.file("shop"));
    for (const auto& c : cases) {
        std::vector<picture_entry> entries;
        std::vector<package_problem> problems;
        parse_picture_entries(gbk(c.text), folder, 2, &entries, &problems);
        ASSERT_EQ(entries.size(), 1u) << c.text;
        EXPECT_TRUE(problems.empty()) << c.text;
        EXPECT_EQ(entries[0].type, 1) << c.text;
        EXPECT_EQ(entries[0].present, *c.file != 0) << c.text;
        if (*c.file) {
            EXPECT_EQ(entries[0].file, dir.file(c.file)) << c.text;
        }
    }
    EXPECT_EQ(picture_stem(gbk("201102\\goods_img/a")), "a");
    EXPECT_EQ(picture_stem(gbk("图片\\誠")), gbk("誠"));
}

TEST(package_pictures, src_attributes_are_found_in_every_form_of_tag) {
    struct tag_case {
        const char* text;
        std::vector<std::string> paths;
    };
    // A quoted value may hold '>' or '=' without ending the tag or starting an attribute, while an
    // unquoted one runs to a space or '>' and so keeps the slash in h.jpg/. A tag may give several
    // pictures, text between <img> and </img> counts as a path, and a src without a value gives
    // nothing.
    const tag_case cases[] = {
        {"<img src=\"a.jpg\">", {"a.jpg"}},
        {"<img alt=\"x\" SRC  =  'b.jpg'>", {"b.jpg"}},  // spaces around '='
        {"<img\nsrc=c.jpg>", {"c.jpg"}},
        {"<img src=\"d>e.jpg\" width=1 src=f.jpg>", {"d>e.jpg", "f.jpg"}},  // '>' quoted
        {"<img src=\"g.jpg\"", {"g.jpg"}},                                  // no '>'
        {"<img width=5 src=h.jpg/>", {"h.jpg/"}},
        {"<img/src=i.jpg>", {"i.jpg"}},
        {"<imgsrc=\"x.jpg\"><image src=\"y.jpg\"><p src=\"z.jpg\">", {}},  // not img tags
        {"<img sr=\"x.jpg\" src>", {}},
        {"<img src=\"j.jpg\"><img>k.jpg</img><img src = \"http://w/l.jpg\">", {"j.jpg", "k.jpg"}},
        {"<img alt=\"a=b\" =src=\"m.jpg\">", {"m.jpg"}},
        // An unquoted value ends the tag at its '>': the next tag's src is not the picture's.
        {"<img src=n.jpg><embed src=\"o.swf\">", {"n.jpg"}},
        {"<img width=1 src=p.jpg>x<embed alt=y src=q.swf>", {"p.jpg"}},
    };
    package_folder_index folder("/nonexistent");
    for (const tag_case& c : cases) {
        std::vector<desc_picture> pictures;
        size_t used = 0;
        find_desc_pictures(c.text, "description", folder, &pictures, &used);
        // used says how many entries this call filled. The vector may be longer, so it is cut
        // before being compared.
        pictures.resize(used);
        std::vector<std::string> paths;
        for (const desc_picture& picture : pictures) paths.push_back(picture.path);
        EXPECT_EQ(paths, c.paths) << c.text;
    }
}

// -- Refusals ------------------------------------------------------------------------------

struct refusal_case {
    const char* name;
    std::string bytes;
    const char* message;  // a piece of the message
};

std::vector<refusal_case> refusal_cases() {
    const std::string head = head_line(3, false) + "\n";
    return {
        {"empty", "", "空的"},
        {"cut_inside_a_quoted_field", utf16(head + "\"a\"\t1\t2\n\"b\"\t\"cut\nhere"),
         "第 3 行开始的带引号字段没有结束"},
        {"nul_in_utf16", utf16(head + "\"a\"\t1\t2\n") + std::string("a\0\0\0", 4),
         "第 3 行有 NUL"},
        {"nul_in_gbk_text", gbk(head) + std::string("x\0y\n", 4), "NUL"},
        {"not_a_package", utf16("hello\tworld\nfoo\n"), "不是淘宝数据包"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "不是淘宝数据包"},
        {"head_without_title", utf16("version 1.00\ncid\tprice\tnum\n1\t2\t3\n"), "title"},
        {"version_line_only", utf16("version 1.00\n"), "不是淘宝数据包"},
    };
}

TEST(package_refusals, each_refusal_has_a_clear_message) {
    for (const refusal_case& c : refusal_cases()) {
        temp_dir dir;
        const read_result r = read_bytes(dir, c.bytes);
        // Some of these files open well and fail only at a later item; read_bytes reports -1 for
        // both.
        EXPECT_EQ(r.opened, -1) << c.name;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
    }
    temp_dir dir;
    package_reader reader;
    // This failure comes from open() itself, before there are any bytes to judge.
    EXPECT_EQ(reader.open(dir.file("missing.csv")), -1);
    EXPECT_NE(reader.error().find("无法打开"), std::string::npos);
}

TEST(package_refusals, a_line_over_the_limit_refuses_the_file_without_holding_more) {
    temp_dir dir;
    std::string text = head_line(2, false) + "\nok\t1\n\"";
    text.append(PACKAGE_READ_LINE_LIMIT + 1, 'x');
    text += "\"\t1\n";
    const read_result r = read_bytes(dir, text);
    EXPECT_EQ(r.opened, -1);
    // The line before the long one had already been delivered, so the refusal does not take it
    // back.
    EXPECT_EQ(r.items.size(), 1u);
    EXPECT_NE(r.error.find("第 3 行超过 64 MiB"), std::string::npos) << r.error;
    // Just under the limit reads.
    text = head_line(2, false) + "\n\"";
    text.append(PACKAGE_READ_LINE_LIMIT - 1, 'x');
    text += "\"\t1\n";
    const read_result fits = read_bytes(dir, text, "fits.csv");
    EXPECT_EQ(fits.opened, 1) << fits.error;
    ASSERT_EQ(fits.items.size(), 1u);
    // The full length comes back, so a line close to the limit is not shortened either.
    EXPECT_EQ(fits.items[0].get("title").size(), PACKAGE_READ_LINE_LIMIT - 1);
}

// -- Our own writer, read back ---------------------------------------------------------------

using package_round_trip = written_items_fixture;

TEST_F(package_round_trip, every_field_reads_back_as_written) {
    ptr_array* filter = ptr_array_new_default();
    ptr_array_push(filter, strdup("all"));
    property_filter_list = filter;
    const cache_columns item = {
        {"num_id", "1001"},
        {"title", "Red \"Star\" 连衣裙"},
        {"cid", "50010850"},
        {"stuff_status", "new"},
        {"location_state", "浙江"},
        {"location_city", "杭州"},
        {"item_type", "fixed"},
        {"price", "99.00"},
        {"num", "10"},
        {"valid_thru", "7"},
        {"has_invoice", "true"},
        {"has_warranty", "false"},
        {"approve_status", "onsale"},
        {"cateProps", "20000:3223;1627207:28341"},
        {"props_name", "20000:3223:品牌:BrandX"},
        {"skuProps", "99.00:10::1627207:28341"},
        {"inputPids", "20000"},
        {"inputValues", "BrandX"},
        {"propAlias", "1627207:28341:深\"黑"},
        {"auto_fill", "auto"},
        {"foodparame", "f\"p"},
        {"features", "mysize_tp:-1"},
        {"item_size", "bulk:0.5"},
        {"item_weight", "1.5"},
        {"subtitle", "sub \"x\""},
        {"picture2", "abc:1:0:|;"},
        {"description2", "<p class=\"a\">line\tone\r\nline two\n\"end\"</p>"},
        {"wireless_desc2", "<img>\"w\"</img>"},
    };
    std::string error;
    ASSERT_EQ(put_cache_row(dir.path, item, &error), 1) << error;
    done.push_back("1001");
    const std::string path = dir.file("p.csv");
    ASSERT_EQ(write_data_package(path.c_str()), 1);
    property_filter_list = nullptr;
    ptr_array_free(filter, 1);

    package_contents contents;
    ASSERT_EQ(read_package(path, &contents, &error), 1) << error;
    EXPECT_TRUE(contents.head.version_line);
    EXPECT_EQ(contents.head.fields(), static_cast<size_t>(PACKAGE_COLUMNS));
    ASSERT_EQ(contents.items.size(), 1u);
    const package_item& read = contents.items[0];
    EXPECT_EQ(read.line, 4);
    ASSERT_EQ(read.fields.size(), static_cast<size_t>(PACKAGE_COLUMNS));
    std::map<std::string, std::string> cache(item.begin(), item.end());
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        const package_column& column = package_columns[i];
        std::string expected;
        switch (column.form) {
            case column_form::constant:
            case column_form::constant_quoted:
                expected = column.constant;
                break;
            case column_form::nothing:
                break;
            case column_form::custom:
                expected = "20000:3223:BrandX;";
                break;
            default: {
                static const char* const cache_name[] = {"title",
                                                         "cid",
                                                         "stuff_status",
                                                         "location_state",
                                                         "location_city",
                                                         "item_type",
                                                         "price",
                                                         "auction_increment",
                                                         "num",
                                                         "valid_thru",
                                                         "has_invoice",
                                                         "has_warranty",
                                                         "approve_status",
                                                         "has_showcase",
                                                         "cateProps",
                                                         "props_name",
                                                         "skuProps",
                                                         "inputPids",
                                                         "inputValues",
                                                         "propAlias",
                                                         "auto_fill",
                                                         "num_id",
                                                         "is_xinpin",
                                                         "foodparame",
                                                         "features",
                                                         "item_size",
                                                         "item_weight",
                                                         "subtitle",
                                                         "picture2",
                                                         "description2",
                                                         "wireless_desc2"};
                expected = cache[cache_name[column.source]];
            }
        }
        EXPECT_EQ(utf8_of(read.get(column.key)), expected) << column.key;
    }
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].file, dir.file("p/abc.tbi"));
}

}  // namespace

// -- The one-pass UTF-16 reader against decoding and parsing apart ----------------------------

namespace {

// A random package body in UTF-16LE units, from the pieces that steer the reader: TAB, the line
// ends, quotes alone and doubled, ASCII and Chinese runs, characters GBK lacks, one-byte GBK
// forms, surrogate pairs, lone halves before every kind of unit, and now and then a NUL.
std::u16string random_body(std::mt19937* random, size_t tokens, bool nul) {
    static const std::u16string fixed[] = {u"\t",
                                           u"\n",
                                           u"\r\n",
                                           u"\r",
                                           u"\"",
                                           u"\"\"",
                                           u"\"\t",
                                           u"\"\n",
                                           u"\"\r\n",
                                           u"€",
                                           u"😀",
                                           u"\xD83D",
                                           u"\xDE00",
                                           u"\xD83D\t",
                                           u"\xD83D\"",
                                           u"\xD83D\n",
                                           u"\xD83D中",
                                           u"한",
                                           u"\xD800\xD800\xDC00",
                                           u"\xDC00\"",
                                           u"\xDBFF\xDFFF",
                                           u"\xDBFF\xE000",
                                           u"\xD7FF\xDC00",
                                           u"\x00A0",
                                           u"\xFFFF",
                                           u"\xFF0C"};
    std::u16string body;
    for (size_t t = 0; t < tokens; t++) {
        // Of 42 kinds, 0 to 25 pick a fixed piece, 26 to 33 give an ASCII run and 34 to 39 a
        // Chinese one. The last two add nothing unless NULs are wanted, and then only one time in
        // eight: about one token in 168, or two or three in a body of 400.
        const unsigned kind = (*random)() % 42;
        if (kind < std::size(fixed)) {
            body += fixed[kind];
        } else if (kind < 34) {
            // The letters are mixed with '<', '=', ':', '/' and '\', the characters of tags and
            // paths. Runs can pass 32 units, so a wide step can meet a block of nothing else.
            const size_t run = 1 + (*random)() % 40;
            for (size_t i = 0; i < run; i++)
                body += static_cast<char16_t>(" <>=/:\\.abcxyzABC0189"[(*random)() % 21]);
        } else if (kind < 40) {
            const size_t run = 1 + (*random)() % 20;
            for (size_t i = 0; i < run; i++)
                body += static_cast<char16_t>(0x4E00 + (*random)() % (0x9FA5 - 0x4E00));
        } else if (nul && (*random)() % 8 == 0) {
            body += u'\0';
        }
    }
    return body;
}

// Everything a caller can observe of a reading, in types that compare with ==. results holds each
// return value of next(), including the last 0 or -1, so two readings must also stop at the same
// call.
struct full_reading {
    int opened = 0;
    std::vector<int> results;
    std::string error;
    std::vector<std::string> keys;
    std::vector<long> lines;
    std::vector<std::vector<std::string>> fields;
    std::vector<std::string> problems;
};

// plain selects decoding and parsing apart, the reference here; wide is varied only for the
// one-pass reader.
full_reading read_fully(const std::string& path, size_t piece, bool plain, bool wide = true) {
    full_reading r;
    package_reader reader(piece, plain, wide);
    r.opened = reader.open(path);
    // Taken before the early return so that a failed open keeps its message, and again at the end
    // for failures met by next().
    r.error = reader.error();
    if (r.opened != 1) return r;
    r.keys = reader.head().keys;
    package_item item;
    for (;;) {
        const int got = reader.next(&item);
        r.results.push_back(got);
        if (got != 1) break;
        r.lines.push_back(item.line);
        r.fields.push_back(item.fields);
        for (const package_problem& p : item.problems)
            r.problems.push_back(std::to_string(p.line) + " " + p.key + " " + p.reason);
    }
    // The file's own problems follow those of the items in one list, so their order is compared
    // too.
    for (const package_problem& p : reader.problems())
        r.problems.push_back(std::to_string(p.line) + " " + p.key + " " + p.reason);
    r.error = reader.error();
    return r;
}

}  // namespace

TEST(package_utf16, one_pass_reads_what_decoding_then_parsing_reads) {
    std::mt19937 random(20261215);
    temp_dir dir;
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The head is fixed and valid, so the random part is always read as items and the rounds
        // are not spent on refused heads. One round in four may hold NULs, which end the reading
        // early.
        std::u16string text =
            u"title\tcid\tprice\tdescription\n" + random_body(&random, 400, round % 4 == 0);
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        if (round % 5 == 0) bytes += 'x';  // half a unit at the end
        const std::string path = dir.write("p.csv", bytes);
        // The reference is read once per round, with normal pieces, and serves for all fourteen
        // combinations of piece and width.
        const full_reading expected = read_fully(path, PACKAGE_READ_PIECE, true);
        // Odd sizes such as 1, 3, 17 and 1001 split units between pieces, while 2 and 64 cut only
        // between whole units, which may still part a surrogate pair or a doubled quote.
        for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(17), size_t(64), size_t(1001),
                             PACKAGE_READ_PIECE})
            for (bool wide : {true, false}) {
                SCOPED_TRACE("pieces of " + std::to_string(piece) + (wide ? ", wide" : ""));
                const full_reading got = read_fully(path, piece, false, wide);
                EXPECT_EQ(got.opened, expected.opened);
                EXPECT_EQ(got.results, expected.results);
                EXPECT_EQ(got.error, expected.error);
                EXPECT_EQ(got.keys, expected.keys);
                EXPECT_EQ(got.lines, expected.lines);
                EXPECT_EQ(got.fields, expected.fields);
                EXPECT_EQ(got.problems, expected.problems);
                // The other checks go on after a failure; once the fields differ the test ends, as
                // more combinations would only add output.
                if (got.fields != expected.fields) return;
            }
    }
}

// Over the line limit the one pass refuses where decoding then parsing does, with the same
// message: a "" or a quoted LF that puts the line over it, and a NUL after it (the limit is
// named), or a NUL before any point the length is looked at (the NUL is).
TEST(package_utf16, over_the_line_limit_refuses_as_the_plain_path_does) {
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        // The sv literals carry their length, so the \0 and what follows it stay in the view.
        // Built from a plain pointer, it would end at the NUL.
        std::u16string_view before, after;  // around PACKAGE_READ_LINE_LIMIT x's on line 3
        const char* message;
    } cases[] = {
        // The NUL a block of 32 units or more after the pair or LF: a step that took the block
        // whole and looked at the length after it would meet the NUL first.
        {"pair, then NUL", u"\""sv,
         u"\"\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\0z\"\t1\n"sv,
         "第 3 行超过 64 MiB"},
        {"quoted LF, then NUL", u"\""sv,
         u"\nyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\0z\"\t1\n"sv,
         "第 3 行超过 64 MiB"},
        {"unquoted, then NUL", u""sv, u"x\0\t1\n"sv, "第 3 行超过 64 MiB"},
        // The x's end a piece; the NUL is in the next before any point the length is looked at.
        {"NUL in the run over it", u"\""sv, u"yy\0z\"\t1\n"sv, "第 3 行有 NUL 字节"},
    };
    temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string text = u"title\tcid\nok\t1\n";
        text += c.before;
        text.append(PACKAGE_READ_LINE_LIMIT, u'x');
        text += c.after;
        // Sized in advance and filled by index, since the long line alone takes two bytes for each
        // x.
        std::string bytes(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); i++) {
            bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
        const std::string path = dir.write("long.csv", "\xFF\xFE" + bytes);
        bytes.clear();
        // clear() alone keeps the capacity; the request to shrink lets this large buffer go before
        // the three readings start.
        bytes.shrink_to_fit();
        const full_reading expected = read_fully(path, PACKAGE_READ_PIECE, true);
        for (bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "wide" : "narrow");
            const full_reading got = read_fully(path, PACKAGE_READ_PIECE, false, wide);
            EXPECT_EQ(got.results, expected.results);
            EXPECT_EQ(got.error, expected.error);
            // Checked besides the comparison with the plain path, so that both agreeing on a wrong
            // message would still fail.
            EXPECT_NE(got.error.find(c.message), std::string::npos) << got.error;
            EXPECT_EQ(got.fields.size(), 1u);
        }
    }
}

// A UTF-16 line of exactly the limit reads, one byte more refuses the file, in every step of the
// one pass as in the plain path: ASCII (a byte a unit) and Chinese (two), the second field
// making up the count.
TEST(package_utf16, a_line_of_exactly_the_limit_reads_and_one_byte_more_does_not) {
    temp_dir dir;
    for (const bool chinese : {false, true}) {
        for (const size_t extra : {size_t(0), size_t(1)}) {
            SCOPED_TRACE(std::string(chinese ? "Chinese" : "ASCII") + (extra ? ", one past" : ""));
            // The line's GBK bytes: the quoted first field and the second one.
            const size_t first =
                chinese ? PACKAGE_READ_LINE_LIMIT - 2 : PACKAGE_READ_LINE_LIMIT - 1;
            const std::u16string second(PACKAGE_READ_LINE_LIMIT - first + extra, u'1');
            std::u16string text = u"title\tcid\n\"";
            text.append(chinese ? first / 2 : first, chinese ? u'中' : u'x');
            text += u"\"\t" + second + u"\n";
            std::string bytes(text.size() * 2, '\0');
            memcpy(bytes.data(), text.data(), bytes.size());
            text.clear();
            text.shrink_to_fit();
            const std::string path = dir.write("limit.csv", "\xFF\xFE" + bytes);
            bytes.clear();
            bytes.shrink_to_fit();
            const full_reading plain = read_fully(path, PACKAGE_READ_PIECE, true);
            if (extra == 0) {
                ASSERT_EQ(plain.fields.size(), 1u) << plain.error;
                EXPECT_EQ(plain.fields[0][0].size() + plain.fields[0][1].size(),
                          PACKAGE_READ_LINE_LIMIT);
            } else {
                EXPECT_TRUE(plain.fields.empty());
                EXPECT_NE(plain.error.find("第 2 行超过 64 MiB"), std::string::npos) << plain.error;
            }
            for (bool wide : {true, false}) {
                SCOPED_TRACE(wide ? "wide" : "narrow");
                const full_reading got = read_fully(path, PACKAGE_READ_PIECE, false, wide);
                EXPECT_EQ(got.results, plain.results);
                EXPECT_EQ(got.error, plain.error);
                EXPECT_EQ(got.fields == plain.fields, true);
            }
        }
    }
}
