// The checks of a package line, each failing once and passing once at the edge of its limit,
// and `baobei-cli check` as a user runs it: its lines, its last line and its statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "package/export_head.h"
#include "package/package_checks.h"
#include "package/package_columns.h"
#include "picture/normalise_image.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// Gives the UTF-16LE bytes of a package, with the byte order mark in front. The cases below are
// written in UTF-8 and pass through here just before they go to disk.
std::string utf16(const std::string& utf8) {
    // Room for the worst growth: an ASCII byte becomes two bytes and a three-byte Chinese
    // character also becomes two, so four times the size is more than enough. `produced` then cuts
    // the unused zeros off, which would otherwise be written as NUL characters.
    std::string out(utf8.size() * 4 + 8, '\0');
    size_t produced = 0;
    EXPECT_GE(text_convert("UTF-8", "UTF-16LE", utf8.data(), utf8.size(), out.data(), out.size(),
                           &produced),
              0);
    out.resize(produced);
    // The mark is added after the conversion, as two raw bytes: they are not valid UTF-8 and could
    // not go through `text_convert` with the text.
    return "\xFF\xFE" + out;
}

using item_values = std::map<std::string, std::string>;  // key → field as written (UTF-8)

// An item no check finds fault with.
item_values clean_item() {
    // The values stand as they are in the file, quotes included, so a case must replace the whole
    // field. The picture needs `ok.tbi` from `put_pictures` in the package's folder. With
    // `skuProps` empty, `num` has no quantities to agree with, so the `num` cases can change it
    // alone.
    return {{"title", "\"连衣裙\""},
            {"price", "9.90"},
            {"num", "10"},
            {"description", "\"<p>一件好衣服</p>\""},
            {"cateProps", "\"20000:3223;\""},
            {"picture", "\"ok:1:0:|;\""},
            {"skuProps", "\"\""}};
}

std::string head_text() {
    std::string keys, captions;
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        keys += std::string(i ? "\t" : "") + package_columns[i].key;
        captions += std::string(i ? "\t" : "") + package_columns[i].caption;
    }
    return "version 1.00\n" + keys + "\n" + captions + "\n";
}

// Writes the fields in the order of `package_columns`, the same as the head. A key missing from
// `values` gives an empty field; a key that is not in the table is dropped without a word. `extra`
// goes behind the last field, so "\textra" makes one field more than the head has.
std::string line_text(const item_values& values, const std::string& extra = "") {
    std::string line;
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        const auto found = values.find(package_columns[i].key);
        line += std::string(i ? "\t" : "") + (found == values.end() ? "" : found->second);
    }
    return line + extra + "\n";
}

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; i++) text += piece;
    return text;
}

// Only puts quotes around the text; it does not double those inside. A value with quotes of its
// own must come with them doubled, as the `src=\"\"...\"\"` cases do.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The package folder "shop/" with the pictures the cases name.
void put_pictures(const temp_dir& dir) {
    // The folder carries the package's name without its extension: `shop.csv` has its `.tbi` files
    // in `shop/`. The pictures of the descriptions are in `desc` below it.
    std::filesystem::create_directories(dir.file("shop/desc"));
    const std::string jpeg = "\xFF\xD8\xFF\xE0";
    dir.write("shop/ok.tbi", jpeg + "rest");
    dir.write("shop/png.tbi", "\x89PNG\r\n\x1a\nrest");
    // Copied in text mode, a PNG loses the CR of its signature: the first four bytes stay.
    dir.write("shop/png_text.tbi", "\x89PNG\n\x1a\nrest");
    // The length is given because the text holds a NUL, where a plain literal would end: 8
    // signature bytes and the 4 of "rest" make 12. Seven signature bytes are right and the eighth
    // is NUL instead of LF.
    dir.write("shop/png_7.tbi", std::string("\x89PNG\r\n\x1a\0rest", 12));
    dir.write("shop/gif.tbi", "GIF89arest");
    dir.write("shop/text.tbi", "<html>not a picture</html>");
    // Exactly `IMAGE_SIZE_LIMIT` bytes with the JPEG start counted in; `big.tbi` below is one byte
    // longer. The start must be a real one, or the file would be refused for its kind and not for
    // its size.
    dir.write("shop/edge.tbi", jpeg + std::string(IMAGE_SIZE_LIMIT - jpeg.size(), 'x'));
    dir.write("shop/big.tbi", jpeg + std::string(IMAGE_SIZE_LIMIT + 1 - jpeg.size(), 'x'));
    dir.write("shop/desc/d.jpg", jpeg);
}

// One check at its limit: the same column gets a value that passes and one that fails, and the
// other columns keep those of `clean_item`.
struct check_case {
    const char* name;
    const char* key;       // the column both lines change ("" for the field count)
    std::string passing;   // its value on the line that passes
    std::string failing;   // and on the line that fails
    const char* expected;  // the key of the failing line's problem
};

// Lengths in bytes count a Chinese character as two, not the three it has in UTF-8: `inputValues`
// passes with 1999 × 2 + 1 = 3999 bytes and fails with 2000 × 2 = 4000. The quotes around a field
// are not counted. 36 pairs of "1:2;" are only 144 bytes, so that case fails on the number of
// pairs, not on the bytes.
std::vector<check_case> check_cases() {
    // 30 characters of two bytes are the 60 bytes a title may have; the "a" added in the failing
    // value makes 61.
    const std::string chinese_30 = repeated("中", 30);
    // Some passing values show what is left uncounted: the sixth picture `ok:2:0:1:2` is not of
    // the kind `1`, so five main pictures remain, and a missing picture file is accepted when an
    // address follows the `|`. The description paths name folders that do not exist here; `d.jpg`
    // passes because a file of that name is in `shop/desc`.
    return {
        {"field_count", "", "", "\textra", ""},
        {"title_at_60_bytes", "title", quoted(chinese_30), quoted(chinese_30 + "a"), "title"},
        {"title_empty", "title", quoted("a"), quoted(""), "title"},
        {"description_short", "description", quoted("12345"), quoted("1234"), "description"},
        {"description_long", "description", quoted(repeated("描", 25000)),
         quoted(repeated("描", 25001)), "description"},
        {"cate_props_pairs", "cateProps", quoted(repeated("1:2;", 35)),
         quoted(repeated("1:2;", 36)), "cateProps"},
        {"cate_props_bytes", "cateProps", quoted("1:" + std::string(547, '9')),
         quoted("1:" + std::string(548, '9')), "cateProps"},
        {"prop_alias_bytes", "propAlias", quoted(std::string(511, 'a')),
         quoted(std::string(512, 'a')), "propAlias"},
        {"input_values_bytes", "inputValues", quoted(repeated("值", 1999) + "a"),
         quoted(repeated("值", 2000)), "inputValues"},
        {"num_at_most", "num", "999999", "1000000", "num"},
        {"num_negative", "num", "0", "-1", "num"},
        {"num_is_no_number", "num", "10", "ten", "num"},
        {"price_above_zero", "price", "0.01", "0.00", "price"},
        {"price_is_no_number", "price", "\"12.5\"", "1e5", "price"},
        {"price_nan", "price", "1", "NaN", "price"},
        {"picture_missing_without_address", "picture", quoted("gone:1:0:|http://img/x.jpg;"),
         quoted("gone:1:0:|;"), "picture"},
        {"picture_not_an_image", "picture", quoted("png:1:0:|;gif:1:1:|;"), quoted("text:1:0:|;"),
         "picture"},
        {"picture_png_signature_whole", "picture", quoted("png:1:0:|;"),
         quoted("png_text:1:0:|;png_7:1:1:|;"), "picture"},
        {"picture_over_the_limit", "picture", quoted("edge:1:0:|;"), quoted("big:1:0:|;"),
         "picture"},
        {"main_pictures_at_most_5", "picture", quoted(repeated("ok:1:0:|;", 5) + "ok:2:0:1:2|;"),
         quoted(repeated("ok:1:0:|;", 6)), "picture"},
        {"description_picture_missing", "description",
         quoted("<p><img src=\"\"Z:\\x\\shop\\desc\\d.jpg\"\"></p>"),
         quoted("<p><img src=\"\"Z:\\x\\shop\\desc\\gone.jpg\"\"></p>"), "description"},
        {"wireless_picture_missing", "wireless_desc", quoted("<img>D:\\a\\d.jpg</img>"),
         quoted("<img>D:\\a\\gone.jpg</img>"), "wireless_desc"},
    };
}

TEST(package_checks, each_check_passes_at_its_edge_and_fails_past_it) {
    for (const check_case& c : check_cases()) {
        temp_dir dir;
        put_pictures(dir);
        item_values passing = clean_item(), failing = clean_item();
        std::string extra;
        // The field count belongs to no column: both lines stay clean and the failing one gets its
        // extra field at the end.
        if (*c.key) {
            passing[c.key] = c.passing;
            failing[c.key] = c.failing;
        } else {
            extra = c.failing;
        }
        const std::string path = dir.write(
            "shop.csv", utf16(head_text() + line_text(passing) + line_text(failing, extra)));
        std::vector<package_problem> problems;
        long items = 0, faulty = 0;
        std::string error;
        ASSERT_EQ(check_package_file(
                      path, [&](const package_problem& p) { problems.push_back(p); }, &items,
                      &faulty, &error),
                  1)
            << c.name << ": " << error;
        EXPECT_EQ(items, 2) << c.name;
        // `faulty` counts items, not problems: an item with several problems still counts once.
        EXPECT_EQ(faulty, 1) << c.name;
        // Without this the loop below would pass on an empty list, and a check that reports
        // nothing would go unseen.
        ASSERT_FALSE(problems.empty()) << c.name;
        for (const package_problem& p : problems) {
            EXPECT_EQ(p.line, 5) << c.name << ": " << format_package_problem(p);
            EXPECT_EQ(p.key, c.expected) << c.name << ": " << format_package_problem(p);
        }
    }
}

// One writer ends every field with a TAB, the head's and the last of each line too: an empty
// field beyond the head is no problem, and no column.
TEST(package_checks, a_tab_after_every_line_is_no_problem) {
    temp_dir dir;
    put_pictures(dir);
    std::string head = head_text();
    // Starts at the second line feed, the end of the keys, so the version line gets no TAB. The
    // insertion moves the line feed to `at + 1`; searching on from `at + 2` keeps it from being
    // found again.
    for (size_t at = head.find('\n', head.find('\n') + 1); at != std::string::npos;
         at = head.find('\n', at + 2))
        head.insert(at, "\t");
    std::string lines = line_text(clean_item()) + line_text(clean_item());
    for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2))
        lines.insert(at, "\t");
    const std::string path = dir.write("shop.csv", utf16(head + lines));
    std::vector<std::string> problems;
    long items = 0;
    std::string error;
    ASSERT_EQ(
        check_package_file(
            path, [&](const package_problem& p) { problems.push_back(format_package_problem(p)); },
            &items, nullptr, &error),
        1)
        << error;
    EXPECT_EQ(items, 2);
    // The message is evaluated only when the expectation fails, so `problems[0]` is read only when
    // there is one.
    EXPECT_TRUE(problems.empty()) << problems[0];
}

TEST(package_checks, num_must_be_the_sum_of_the_sku_quantities) {
    temp_dir dir;
    put_pictures(dir);
    item_values passing = clean_item(), failing = clean_item(), bad_sku = clean_item();
    // The quantities are 4 and 6, together the 10 that `clean_item` has as `num`.
    passing["skuProps"] = failing["skuProps"] =
        quoted("9.90:4::1627207:28341;10.00:6::1627207:3232481;");
    failing["num"] = "11";
    // A quantity that cannot be read is reported once, under `skuProps`. The expected lines hold
    // no second problem about the sum for that item.
    bad_sku["skuProps"] = quoted("9.90:x::1627207:28341;");
    const std::string path = dir.write("shop.csv", utf16(head_text() + line_text(passing) +
                                                         line_text(failing) + line_text(bad_sku)));
    std::vector<std::string> lines;
    long items = 0;
    std::string error;
    ASSERT_EQ(
        check_package_file(
            path, [&](const package_problem& p) { lines.push_back(format_package_problem(p)); },
            &items, nullptr, &error),
        1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "第 5 行 (num): 宝贝数量 11 不等于各规格数量之和 10",
                         "第 6 行 (skuProps): 数量不在 0 到 999999 之间，或不是整数: "
                         "\"9.90:x::1627207:28341\""}));
}

// The problems `check` finds in a package of the 67 keys and then `extras`, one empty item.
std::vector<package_problem> head_problems(const std::vector<std::string>& extras) {
    // The head is built by hand, from the known columns only, so that the caller decides on every
    // column beyond them.
    std::string keys;
    for (int i = 0; i < PACKAGE_KNOWN_COLUMNS; i++)
        keys += std::string(i ? "\t" : "") + package_columns[i].key;
    for (const std::string& key : extras) keys += "\t" + key;
    temp_dir dir;
    // One field and a TAB for each further column: with 60 extras, 67 + 60 = 127 fields need 126
    // TABs, which is 66 + 60. The line then agrees with the head in its number of fields.
    const std::string path = dir.write(
        "p.csv", utf16("version 1.00\n" + keys + "\n\"t\"" +
                       std::string(PACKAGE_KNOWN_COLUMNS - 1 + extras.size(), '\t') + "\n"));
    std::vector<package_problem> problems;
    std::string error;
    EXPECT_EQ(check_package_file(
                  path, [&](const package_problem& p) { problems.push_back(p); }, nullptr, nullptr,
                  &error),
              1)
        << error;
    std::vector<package_problem> head;
    for (const package_problem& p : problems)
        if (p.line == 2) head.push_back(p);
    return head;
}

// The export writes back at most 60 columns no head knows: `check` names the 61st and only it.
TEST(package_checks, the_extra_columns_are_reported_from_the_61st_on) {
    std::vector<std::string> extras;
    for (int i = 1; i <= 60; i++) extras.push_back("extra" + std::to_string(i));
    // At the limit of 60 nothing is reported; the same list with one key more then gives exactly
    // one problem.
    EXPECT_TRUE(head_problems(extras).empty());
    extras.push_back("extra61");
    const std::vector<package_problem> problems = head_problems(extras);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].key, "\"extra61\"");
    EXPECT_EQ(problems[0].reason, "未知的列，导出时不能写回: 表头以外的列超过 60 列");
}

// Whether `text` is whole UTF-8 characters.
bool whole_utf8(const std::string& text) {
    // Steps from lead byte to lead byte. The lead tells the length: "中" begins with 0xE4, so 3. A
    // stray continuation byte (0x80 to 0xBF) gives 0, and a character cut at the end of the text
    // reaches past its size; both are refused.
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80    ? 1
                              : lead >= 0xF0 ? 4
                              : lead >= 0xE0 ? 3
                              : lead >= 0xC0 ? 2
                                             : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A long key is cut for the log after a few dozen bytes, never inside a character, wherever the
// cut falls in one.
TEST(package_checks, a_long_chinese_key_is_cut_between_characters) {
    // The characters have three bytes each, so 0, 1 or 2 bytes in front move them against a fixed
    // cut through all three positions.
    for (const std::string lead : {"", "a", "ab"}) {
        SCOPED_TRACE("after \"" + lead + "\"");
        const std::string key = lead + repeated("中", 50);  // over the 128 bytes a head may hold
        const std::string shown = shown_key(key);
        EXPECT_TRUE(whole_utf8(shown)) << shown;
        // An opening quote, the three bytes of "…" and a closing quote are the least there can be.
        // It must stop the test here: with a shorter text the subtractions below would wrap
        // around.
        ASSERT_GE(shown.size(), 5u);
        EXPECT_EQ(shown.substr(shown.size() - 4), "…\"");
        // Compares what stands between the opening quote and the "…" with the beginning of the
        // key: nothing may be changed or left out before the cut.
        EXPECT_EQ(key.compare(0, shown.size() - 5, shown, 1, shown.size() - 5), 0) << shown;
        EXPECT_GE(shown.size() - 5, 45u);  // cut no further back than its character
        // And as `check` reports the column.
        const std::vector<package_problem> problems = head_problems({key});
        // A single extra column is well within the 60 allowed, so the one problem comes from the
        // length of its key.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].key, shown);
        EXPECT_TRUE(whole_utf8(format_package_problem(problems[0])));
    }
}

// -- The command -----------------------------------------------------------------------------

TEST(cli_check, clean_package_problems_and_unreadable_files) {
    temp_dir dir;
    put_pictures(dir);
    item_values long_title = clean_item();
    // 31 characters of two bytes: the 62 bytes named in the expected message.
    long_title["title"] = quoted(repeated("长", 31));
    item_values no_price = clean_item();
    no_price["price"] = "";
    // A quoted line break: the line after it counts from the line the item began on.
    item_values spread = clean_item();
    spread["description"] = quoted("<p>第一行\n第二行</p>");
    dir.write("shop.csv", utf16(head_text() + line_text(clean_item())));
    dir.write("bad.csv",
              utf16(head_text() + line_text(spread) + line_text(long_title) + line_text(no_price)));
    // `bad.csv` looks for its pictures in `bad/`, not in `shop/`. Without this copy each of its
    // items would also have a missing picture, and the output would not match.
    std::filesystem::create_directories(dir.file("bad"));
    std::filesystem::copy(dir.file("shop/ok.tbi"), dir.file("bad/ok.tbi"));
    dir.write("notes.csv", "just some notes\n");

    // The statuses: 0 when no problem is found, 1 when there are problems, 2 when a file cannot be
    // read as a package or none is named.
    cli_result clean = run_baobei_cli(dir, "check shop.csv");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "共 1 个宝贝, 0 个问题\n");

    cli_result faulty = run_baobei_cli(dir, "check bad.csv");
    EXPECT_EQ(faulty.status, 1) << faulty.err;
    EXPECT_EQ(faulty.out,
              "第 6 行 (title): 宝贝名称有 62 字节，超过 60 字节（30 个汉字）\n"
              "第 7 行 (price): 宝贝价格 \"\" 不是数字\n"
              "共 3 个宝贝, 2 个问题\n");

    // The last line is printed even when nothing could be read; the reason goes to the error
    // output, with the file's name.
    for (const char* name : {"missing.csv", "notes.csv"}) {
        cli_result unreadable = run_baobei_cli(dir, std::string("check ") + name);
        EXPECT_EQ(unreadable.status, 2) << name;
        EXPECT_EQ(unreadable.out, "共 0 个宝贝, 0 个问题\n") << name;
        EXPECT_NE(unreadable.err.find(name), std::string::npos) << unreadable.err;
    }

    // With more than one file each gets its name as a heading, and the last line adds them up: 1 +
    // 3 items, and the 2 problems of `bad.csv`.
    cli_result both = run_baobei_cli(dir, "check shop.csv bad.csv");
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out.substr(0, 9), "shop.csv:");
    EXPECT_NE(both.out.find("\nbad.csv:\n第 6 行"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("共 4 个宝贝, 2 个问题\n"), std::string::npos) << both.out;

    EXPECT_EQ(run_baobei_cli(dir, "check").status, 2);
}

// A FIFO or a device given as the package is refused at once (a FIFO without a writer would
// block the reading for ever: the command runs under a bound of its own); one in the package's
// folder is no picture file of it.
TEST(cli_check, only_regular_files_are_read) {
    temp_dir dir;
    put_pictures(dir);
    ASSERT_EQ(mkfifo(dir.file("pipe.csv").c_str(), 0644), 0);
    // A FIFO, a device and a folder: three things that exist under their name and still are not
    // regular files.
    for (const char* name : {"pipe.csv", "/dev/null", "shop"}) {
        const cli_result r = run_baobei_cli(dir, std::string("check ") + name, "timeout 60 env");
        // 124 is the status `timeout` gives when it had to end the command. Stopping here tells a
        // hang from an ordinary wrong status, and spares the wait for the next names.
        ASSERT_NE(r.status, 124) << name << ": check did not end within 60 s";
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find("不是普通文件"), std::string::npos) << name << ": " << r.err;
    }
    // No `.csv` this time but a picture: the package itself can be read, and the FIFO is reported
    // like a file that is not there.
    ASSERT_EQ(mkfifo(dir.file("shop/fifo.tbi").c_str(), 0644), 0);
    item_values item = clean_item();
    item["picture"] = quoted("fifo:1:0:|;");
    dir.write("shop.csv", utf16(head_text() + line_text(item)));
    const cli_result r = run_baobei_cli(dir, "check shop.csv", "timeout 60 env");
    ASSERT_NE(r.status, 124) << "check did not end within 60 s";
    EXPECT_EQ(r.out,
              "第 4 行 (picture): 图片文件 fifo.tbi 不存在，也没有网址\n共 1 个宝贝, 1 个问题\n");
}

TEST(cli_check, the_export_checks_the_package_it_writes_and_still_writes_it) {
    // Two folders: `catalogue` is what the vendor service serves, `work` is where the command runs
    // and finds its settings and leaves the package.
    temp_dir work, catalogue;
    std::filesystem::create_directories(catalogue.file("items"));
    catalogue.write("startup.txt", "0^^");
    // An empty description: under the import's least length.
    std::filesystem::create_directories(catalogue.file("www/img"));
    catalogue.write("www/img/main.gif", small_picture_bytes());
    catalogue.write("items/61.json", plain_item_json("61", "无描述的宝贝", "main.gif"));
    vendor_service vendor;
    ASSERT_EQ(vendor.start(catalogue.path), 1);
    work.write("baobei.conf", service_settings(vendor.base));
    cli_result r =
        run_baobei_cli(work, "copy --out pkg.csv https://item.taobao.com/item.htm?id=61");
    // A problem in the finished package does not make the copy fail: the status is 0 and the file
    // is there. The same package given to `check` below ends with 1.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));
    EXPECT_NE(r.out.find(" 数据包检查: 第 4 行 (description): 宝贝描述有 0 个字符"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" 数据包检查: 1 个宝贝, 1 个有问题\n"), std::string::npos) << r.out;
    EXPECT_EQ(run_baobei_cli(work, "check pkg.csv").status, 1);
}

}  // namespace
