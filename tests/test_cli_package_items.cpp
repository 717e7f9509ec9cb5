// baobei-cli copy --package as a black box: packages written by the test opened together with
// the export rules, their output read back column by column; unsafe picture paths; the
// 67-column head; a package of the program's own read and written again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "export/picture_work.h"
#include "package/export_head.h"
#include "package/package_columns.h"
#include "package/package_files.h"
#include "package/package_reader.h"
#include "picture/normalise_image.h"
#include "support/cli_run.h"
#include "support/export_fixture.h"
#include "support/image_library.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "util/gbk.h"

namespace {

using item_values = std::map<std::string, std::string>;  // key → value (UTF-8)

// Each quote inside the value is doubled, so a"b becomes "a""b", and an empty value still gives a
// pair of quotes. line_of finds exported items by this same form, so it has to match how the
// command quotes a title.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A package as the seller tool's export writes it (here in UTF-8 with its mark, which the
// reader takes like UTF-16): the head of `columns` columns, every field quoted.
std::string package_text(int columns, const std::vector<item_values>& items) {
    std::string text = "\xEF\xBB\xBF" + package_head_utf8(columns);
    for (const item_values& item : items) {
        for (int i = 0; i < columns; i++) {
            if (i > 0) text += '\t';
            // Items are looked up by column key, so a test names just the columns it cares about;
            // a column the item lacks becomes a quoted empty field, and the line keeps its full
            // number of fields.
            const auto found = item.find(package_columns[i].key);
            text += quoted(found == item.end() ? "" : found->second);
        }
        text += '\n';
    }
    return text;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// Trailing line breaks are dropped first, or the result would be empty for output that ends with
// one. With no line break left, rfind gives npos, npos + 1 wraps to 0, and the whole text is
// returned.
std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

// The Wine form of a folder as the descriptions name it.
std::string wine(const std::string& folder) {
    // For example /tmp/x/desc becomes Z:\tmp\x\desc.
    std::string path = "Z:" + folder;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Each test gets two fresh folders: `work`, where the command runs and the packages and exports
// lie, and `catalogue`, from which the local vendor service answers. Items 51 and 53 share
// main.gif; only 53 has a description picture, which the round-trip test at the end counts on.
struct package_items_fixture : ::testing::Test {
    temp_dir work;
    temp_dir catalogue;
    vendor_service vendor;

    void SetUp() override {
        std::filesystem::create_directories(catalogue.file("items"));
        std::filesystem::create_directories(catalogue.file("www/img"));
        catalogue.write("startup.txt", "0^^");
        catalogue.write("www/img/main.gif", small_picture_bytes());
        // One more byte than main.gif, so the two pictures differ in content and cannot be taken
        // for one another.
        catalogue.write("www/img/desc.gif", small_picture_bytes() + "d");
        catalogue.write("items/51.json", plain_item_json("51", "第一件", "main.gif"));
        std::string with_desc = plain_item_json("53", "第二件", "main.gif");
        // The text replaced, "desc":"" with its quotes, is 9 characters long; both the search text
        // and the 9 must change if plain_item_json writes this field differently.
        with_desc.replace(with_desc.find(R"("desc":"")"), 9,
                          R"("desc":"<p>看图<img src=\"{{base}}/img/desc.gif\"></p>")");
        catalogue.write("items/53.json", with_desc);
        // The service starts before the settings are written, because they are built from
        // vendor.base. A failed start ends the set-up here, and the test body does not run.
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        work.write("baobei.conf", service_settings(vendor.base));
    }
    cli_result copy(const std::string& arguments) {
        return run_baobei_cli(work, "copy " + arguments);
    }
};

// What the two packages of the merge hold.
const char* const SKUS = "50.00:2::1627207:28341;60.00:3::1627207:28342;";

// Used as it stands in the first package and again in the second, so its num_id is what makes the
// second copy a duplicate. The description names a folder Z:\old\a that the test never creates;
// the picture itself lies in a/desc beside a.csv.
item_values first_item() {
    return {{"title", "甲款连衣裙"},
            {"cid", "50010850"},
            {"seller_cids", "12,34"},
            {"price", "50.00"},
            {"num", "5"},
            {"list_time", "2020-01-01 00:00:00"},
            {"description", "<p>说明<img src=\"Z:\\old\\a\\desc\\d1.jpg\"></p>"},
            {"postage_id", "99"},
            {"picture", "p1:1:0:|;p2:2:0:1627207:28341|;"},
            {"skuProps", SKUS},
            {"outer_id", "OUT-1"},
            {"num_id", "1001"},
            {"sku_barcode", "690:691"},
            {"input_custom_cpv", "1627207:-1001:红色;"}};
}

TEST_F(package_items_fixture, two_packages_merge_with_the_rules_and_keep_every_other_column) {
    std::filesystem::create_directories(work.file("a/desc"));
    std::filesystem::create_directories(work.file("b"));
    put_file_bytes(work.file("a/p1.tbi"), small_picture_bytes());
    put_file_bytes(work.file("a/p2.tbi"), small_picture_bytes() + "2");
    put_file_bytes(work.file("a/desc/d1.jpg"), "\xFF\xD8\xFF jpeg bytes");
    put_file_bytes(work.file("b/q1.tbi"), small_picture_bytes() + "q");
    put_file_bytes(work.file("b/p1.tbi"), small_picture_bytes() + "b");  // a's name, other bytes
    put_file_bytes(work.file("outside.tbi"), small_picture_bytes());
    item_values no_num_id = {{"title", "乙款"},
                             {"price", "20.00"},
                             {"num", "1"},
                             {"description", "<p>没有编号的宝贝</p>"},
                             {"picture", "u1:1:0:|" + vendor.base + "/img/main.gif;"}};
    work.write("a.csv", package_text(PACKAGE_COLUMNS, {first_item(), no_num_id}));

    item_values again = first_item();  // the same num_id in the second package
    item_values own = {{"title", "丙款"},
                       {"price", "30.00"},
                       {"num", "2"},
                       {"description", "<p>第三件宝贝</p>"},
                       {"picture", "q1:1:0:|;p1:1:1:|;"},
                       {"num_id", "2002"},
                       {"outer_id", "C-3"},
                       {"qualification", "%7B%22q%22%3A1%7D"},
                       {"add_qualification", "0"},
                       {"tmall_extend", "ext"}};
    item_values unsafe = own;
    unsafe["num_id"] = "3003";
    unsafe["picture"] = "../outside:1:0:|;";
    std::string b = package_text(PACKAGE_KNOWN_COLUMNS, {again, own, unsafe});
    // A column neither head knows, empty in every item: nothing to write back, the head stays.
    for (const char* line_end : {"taoschema_extend\n", "taoschema扩展字段\n"})
        b.replace(b.find(line_end), strlen(line_end) - 1,
                  std::string(line_end, strlen(line_end) - 1) + "\textra_key");
    for (size_t at = b.find('\n', b.find("taoschema扩展字段")) + 1; at < b.size();
         at = b.find('\n', at) + 1)
        b.insert(b.find('\n', at), "\t");
    work.write("b.csv", b);

    cli_result r = copy(
        "--columns 67 --price-factor 2 --title-prefix 新 --out out/shop.csv "
        "--package a.csv --package b.csv");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(last_line(r.out), "数据包: 3 个宝贝已写入, 2 个未写入") << r.out;
    EXPECT_NE(r.out.find("数据包 a.csv: 2 个宝贝已加入, 0 个未加入\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("数据包 b.csv: 1 个宝贝已加入, 2 个未加入\n"), std::string::npos);
    EXPECT_NE(r.out.find("(甲款连衣裙) 未加入: 宝贝列表中已有这个宝贝"), std::string::npos);
    EXPECT_NE(r.out.find("未加入: 图片名含有 \"..\" 或是绝对路径: \"../outside\""),
              std::string::npos);

    package_contents out;
    std::string error;
    ASSERT_EQ(read_package(work.file("out/shop.csv"), &out, &error), 1) << error;
    ASSERT_EQ(out.head.fields(), static_cast<size_t>(PACKAGE_KNOWN_COLUMNS));
    ASSERT_EQ(out.items.size(), 3u);
    const std::string desc_folder = wine(work.file("out/shop/desc"));
    // The second package's p1 is not the first's: it is stored under a name of its own.
    const std::string renamed = md5_lower(work.file("b/p1.tbi"));
    // Column by column: the input, except where a rule or a path says otherwise.
    struct expected_item {
        item_values input;
        item_values changed;
    };
    const expected_item expected[] = {
        {first_item(),
         {{"title", "新甲款连衣裙"},
          {"price", "100.00"},
          {"skuProps", "100.00:2::1627207:28341;120.00:3::1627207:28342;"},
          {"description", "<p>说明<img src=\"" + desc_folder + "\\d1.jpg\"></p>"},
          {"qualification", "%7B%7D"},
          {"add_qualification", "1"}}},
        {no_num_id,
         {{"title", "新乙款"},
          {"price", "40.00"},
          {"qualification", "%7B%7D"},
          {"add_qualification", "1"}}},
        {own,
         {{"title", "新丙款"}, {"price", "60.00"}, {"picture", "q1:1:0:|;" + renamed + ":1:1:|;"}}},
    };
    for (size_t n = 0; n < 3; n++) {
        SCOPED_TRACE(n);
        const package_item& item = out.items[n];
        for (int i = 0; i < PACKAGE_KNOWN_COLUMNS; i++) {
            const std::string key = package_columns[i].key;
            const auto changed = expected[n].changed.find(key);
            const auto input = expected[n].input.find(key);
            std::string want = changed != expected[n].changed.end() ? changed->second
                               : input != expected[n].input.end()   ? input->second
                                                                    : "";
            if (changed == expected[n].changed.end() && input == expected[n].input.end() &&
                (key == "qualification" || key == "add_qualification"))
                continue;
            if (key == "picture" && n == 1) continue;  // named after its address: below
            EXPECT_EQ(utf8_from_gbk(std::string(item.get(i)).c_str()), want) << key;
        }
    }
    // The picture fetched for the entry that had only an address.
    EXPECT_NE(std::string(out.items[1].get("picture")).find(":1:0:|;"), std::string::npos);
    EXPECT_EQ(file_bytes(work.file("out/shop/p1.tbi")), small_picture_bytes());
    EXPECT_EQ(file_bytes(work.file("out/shop/p2.tbi")), small_picture_bytes() + "2");
    EXPECT_EQ(file_bytes(work.file("out/shop/q1.tbi")), small_picture_bytes() + "q");
    EXPECT_EQ(file_bytes(work.file("out/shop/" + renamed + ".tbi")), small_picture_bytes() + "b");
    EXPECT_EQ(file_bytes(work.file("out/shop/desc/d1.jpg")), "\xFF\xD8\xFF jpeg bytes");
    EXPECT_FALSE(std::filesystem::exists(work.file("out/shop/outside.tbi")));
}

TEST_F(package_items_fixture, unsafe_paths_refuse_the_item) {
    std::filesystem::create_directories(work.file("p/desc"));
    put_file_bytes(work.file("secret.jpg"), "secret");
    put_file_bytes(work.file("p/ok.tbi"), small_picture_bytes());
    std::filesystem::create_symlink(work.file("secret.jpg"), work.file("p/link.tbi"));
    std::filesystem::create_symlink(work.file("secret.jpg"), work.file("p/desc/link.jpg"));
    // A subfolder that is a link out of the folder: its files are outside too.
    std::filesystem::create_directories(work.file("elsewhere"));
    put_file_bytes(work.file("elsewhere/x.tbi"), small_picture_bytes());
    std::filesystem::create_symlink(work.file("elsewhere"), work.file("p/sub"));
    struct case_row {
        const char* picture;
        const char* description;
        const char* why;
    };
    const case_row cases[] = {
        {"..:1:0:|;", "<p>一二三四五</p>", "图片名含有 \"..\""},
        {"a\\..\\..\\secret:1:0:|;", "<p>一二三四五</p>",
         "图片名含有 \"..\" 或是绝对路径: \"a\\..\\..\\secret\""},
        {"\\abs\\b:1:0:|;", "<p>一二三四五</p>", "图片名含有 \"..\" 或是绝对路径: \"\\abs\\b\""},
        {"/abs/b:1:0:|;", "<p>一二三四五</p>", "图片名含有 \"..\" 或是绝对路径: \"/abs/b\""},
        {"link:1:0:|;", "<p>一二三四五</p>", "图片文件链接到数据包文件夹之外"},
        {"sub\\x:1:0:|;", "<p>一二三四五</p>", "图片文件链接到数据包文件夹之外"},
        {"ok:1:0:|;", "<img src=\"desc/../../secret.jpg\">", "描述中的图片路径含有 \"..\""},
        {"ok:1:0:|;", "<img src=\"/etc/passwd\">", "描述中的图片路径在数据包文件夹之外"},
        {"ok:1:0:|;", "<img src=\"Z:\\x\\desc\\link.jpg\">",
         "描述中的图片文件链接到数据包文件夹之外"},
    };
    std::vector<item_values> items;
    for (size_t i = 0; i < std::size(cases); i++)
        items.push_back({{"title", "宝贝" + std::to_string(i)},
                         {"price", "1.00"},
                         {"num_id", std::to_string(100 + i)},
                         {"picture", cases[i].picture},
                         {"description", cases[i].description}});
    items.push_back({{"title", "好宝贝"},
                     {"price", "1.00"},
                     {"picture", "ok:1:0:|;"},
                     {"description", "<p>一二三四五</p>"}});
    work.write("p.csv", package_text(PACKAGE_COLUMNS, items));
    cli_result r = copy("--out out.csv --package p.csv");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包 p.csv: 1 个宝贝已加入, 9 个未加入\n"), std::string::npos) << r.out;
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_NE(r.out.find("(宝贝" + std::to_string(i) + ") 未加入: " + cases[i].why),
                  std::string::npos)
            << i << r.out;
    }
    EXPECT_EQ(last_line(r.out), "数据包: 1 个宝贝已写入, 9 个未写入");
    // A file that is no package: named, and the command fails (with --out: 3, items missing).
    r = copy("--package nothing.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("数据包 nothing.csv: 无法读取: "), std::string::npos) << r.out;
    r = copy("--out none.csv --package nothing.csv");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    // Nothing of the outside reached the new package.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work.file("out"))) {
        if (entry.is_regular_file()) {
            EXPECT_NE(file_bytes(entry.path()), "secret") << entry.path();
        }
    }
}

// Values the export cannot use are refused at the import, named, instead of being stored as 0 or
// cut; check judges every one as the export does (it names exactly the items the copy refuses),
// and a price is written with two decimals at most.
TEST_F(package_items_fixture, values_the_export_cannot_use_are_refused_and_check_agrees) {
    const std::pair<const char*, const char*> bad[] = {
        {"num", "-5"},
        {"num", "1e5"},
        {"num", "+5"},
        {"num", "0x10"},
        {"num", "5.0"},
        {"num", "９"},
        {"num", "99999999999999999999"},
        {"price", "100000000.01"},
        {"price", "0.001"},
        {"price", "12.505"},
        {"cid", "12a"},
        {"skuProps", "1.00:x::1:2;"},
    };
    std::vector<item_values> items;
    for (size_t i = 0; i < std::size(bad); i++) {
        item_values item{{"title", "坏" + std::to_string(i)},
                         {"price", "1.00"},
                         {"num", "3"},
                         {"num_id", std::to_string(200 + i)},
                         {"description", "<p>一二三四五</p>"}};
        item[bad[i].first] = bad[i].second;
        if (std::string(bad[i].first) == "price") item["price"] = bad[i].second;
        items.push_back(item);
    }
    const std::string ten_thousand_digits(10000, '9');
    items.push_back({{"title", "长价格"},
                     {"price", ten_thousand_digits},
                     {"num", "3"},
                     {"num_id", "300"},
                     {"description", "<p>一二三四五</p>"}});
    items.push_back({{"title", "好宝贝"},
                     {"price", "12.500"},
                     {"num", "3"},
                     {"num_id", "301"},
                     {"skuProps", "12.500:3::1627207:28341;"},
                     {"description", "<p>一二三四五</p>"}});
    work.write("v.csv", package_text(PACKAGE_COLUMNS, items));

    cli_result r = copy("--out out.csv --package v.csv");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const size_t refused = std::size(bad) + 1;
    EXPECT_NE(
        r.out.find("数据包 v.csv: 1 个宝贝已加入, " + std::to_string(refused) + " 个未加入\n"),
        std::string::npos)
        << r.out;
    for (size_t i = 0; i < std::size(bad); i++)
        EXPECT_NE(
            r.out.find("(坏" + std::to_string(i) + ") 未加入: 宝贝数据中的 " + bad[i].first + " "),
            std::string::npos)
            << bad[i].first << "=" << bad[i].second << "\n"
            << r.out;
    EXPECT_NE(r.out.find("(长价格) 未加入: 宝贝数据中的 price "), std::string::npos) << r.out;
    // The written item: its price and SKU price without the zeros past two decimals.
    package_contents written;
    std::string error;
    ASSERT_EQ(read_package(work.file("out.csv"), &written, &error), 1) << error;
    ASSERT_EQ(written.items.size(), 1u);
    EXPECT_EQ(std::string(written.items[0].get("price")), "12.50");
    EXPECT_EQ(std::string(written.items[0].get("skuProps")), "12.50:3::1627207:28341;");

    // check names a problem on exactly the lines the copy refused.
    cli_result checked = run_baobei_cli(work, "check v.csv");
    EXPECT_EQ(checked.status, 1) << checked.err;
    for (size_t i = 0; i < std::size(bad); i++) {
        const std::string line = "第 " + std::to_string(4 + i) + " 行 (" + bad[i].first + "): ";
        EXPECT_NE(checked.out.find(line), std::string::npos) << line << "\n" << checked.out;
    }
    EXPECT_NE(checked.out.find("第 " + std::to_string(4 + std::size(bad)) + " 行 (price): "),
              std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("第 " + std::to_string(5 + std::size(bad)) + " 行"),
              std::string::npos)
        << checked.out;
}

// A shop system's pictures in dated subfolders, type 0: copied under their own names, and the
// new package's entries are main pictures of its own folder.
TEST_F(package_items_fixture, pictures_of_relative_folders_are_taken_as_main_pictures) {
    std::filesystem::create_directories(work.file("p/201102/goods_img"));
    put_file_bytes(work.file("p/201102/goods_img/g1.tbi"), small_picture_bytes() + "1");
    put_file_bytes(work.file("p/201102/goods_img/g2.tbi"), small_picture_bytes() + "2");
    work.write("p.csv", package_text(PACKAGE_COLUMNS, {{{"title", "分目录"},
                                                        {"price", "1.00"},
                                                        {"picture",
                                                         "201102\\goods_img\\g1:0:0:|;"
                                                         "201102/goods_img/g2:0:1:|;"},
                                                        {"description", "<p>一二三四五</p>"}}}));
    cli_result r = copy("--out out/shop.csv --package p.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    package_contents out;
    std::string error;
    ASSERT_EQ(read_package(work.file("out/shop.csv"), &out, &error), 1) << error;
    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(std::string(out.items[0].get("picture")), "g1:1:0:|;g2:1:1:|;");
    EXPECT_EQ(file_bytes(work.file("out/shop/g1.tbi")), small_picture_bytes() + "1");
    EXPECT_EQ(file_bytes(work.file("out/shop/g2.tbi")), small_picture_bytes() + "2");
}

// A file of `size` bytes that begins as a JPEG and holds no data beyond (sparse: nothing written).
void put_sparse_jpeg(const std::string& path, off_t size) {
    put_file_bytes(path, "\xFF\xD8\xFF\xE0");
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// The package folder is outside input too: a FIFO, a device, a page of HTML and a description
// picture of 2 GiB in it are refused and named as a download would be, and the export does not
// block or copy without end (the command runs under a bound of its own).
TEST_F(package_items_fixture, files_of_the_package_folder_that_are_no_pictures_are_refused) {
    std::filesystem::create_directories(work.file("p/desc"));
    ASSERT_EQ(mkfifo(work.file("p/fifo.tbi").c_str(), 0644), 0);
    // A character device like /dev/zero, where the test may make one (as root).
    const bool device = mknod(work.file("p/zero.tbi").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
    put_file_bytes(work.file("p/h.tbi"), "<html><body>gone</body></html>");
    put_file_bytes(work.file("p/ok.tbi"), small_picture_bytes());
    put_sparse_jpeg(work.file("p/desc/huge.jpg"), off_t(2) << 30);
    put_sparse_jpeg(work.file("p/desc/edge.jpg"), PACKAGE_PICTURE_MAX_BYTES);
    put_sparse_jpeg(work.file("p/desc/over.jpg"), PACKAGE_PICTURE_MAX_BYTES + 1);
    ASSERT_EQ(mkfifo(work.file("p/desc/pipe.jpg").c_str(), 0644), 0);
    const std::string description =
        "<p>一二三四五<img src=\"desc/huge.jpg\"><img src=\"desc/edge.jpg\">"
        "<img src=\"desc/over.jpg\"><img src=\"desc/pipe.jpg\"></p>";
    std::vector<item_values> items = {{{"title", "管道"},
                                       {"price", "1.00"},
                                       {"picture", "fifo:1:0:|;ok:1:1:|;"},
                                       {"description", "<p>一二三四五</p>"}},
                                      {{"title", "网页"},
                                       {"price", "2.00"},
                                       {"picture", "h:1:0:|;"},
                                       {"description", description}},
                                      {{"title", "设备"},
                                       {"price", "3.00"},
                                       {"picture", device ? "zero:1:0:|;" : "ok:1:0:|;"},
                                       {"description", "<p>一二三四五</p>"}}};
    work.write("p.csv", package_text(PACKAGE_COLUMNS, items));
    const cli_result r =
        run_baobei_cli(work, "copy --out out/shop.csv --package p.csv", "timeout 120 env");
    ASSERT_NE(r.status, 124) << "the export did not end within 120 s: " << r.out;
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const auto refused = [&](const std::string& file, const std::string& why) {
        const std::string line = "下载失败：" + work.file(file) + "，返回的错误信息：\n" + why;
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    };
    refused("p/fifo.tbi", "数据包中的图片文件不是普通文件（设备或管道）");
    if (device) refused("p/zero.tbi", "数据包中的图片文件不是普通文件（设备或管道）");
    refused("p/h.tbi", "数据包中的图片文件格式不受支持");
    EXPECT_NE(
        r.out.find("desc/huge.jpg，返回的错误信息：\n数据包中的图片文件有 2147483648 字节，超过 "
                   "10485760 字节"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("desc/over.jpg，返回的错误信息：\n数据包中的图片文件有 10485761 字节"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("desc/pipe.jpg，返回的错误信息：\n数据包中的图片文件不是普通文件"),
              std::string::npos)
        << r.out;
    // The picture at the limit itself is copied; nothing refused reached the new package.
    EXPECT_EQ(std::filesystem::file_size(work.file("out/shop/desc/edge.jpg")),
              static_cast<uintmax_t>(PACKAGE_PICTURE_MAX_BYTES));
    for (const char* name :
         {"out/shop/fifo.tbi", "out/shop/zero.tbi", "out/shop/h.tbi", "out/shop/desc/huge.jpg",
          "out/shop/desc/over.jpg", "out/shop/desc/pipe.jpg"})
        EXPECT_FALSE(std::filesystem::exists(work.file(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(work.file("out/shop/ok.tbi")));
}

// A description that names one missing picture a hundred thousand times: it is looked up once
// and named once, with the count, by the export and by `check`.
TEST_F(package_items_fixture, a_missing_picture_named_again_and_again_is_named_once) {
    std::filesystem::create_directories(work.file("p"));
    put_file_bytes(work.file("p/ok.tbi"), small_picture_bytes());
    constexpr int MENTIONS = 5000;  // the written line, placeholders in, stays within its limit
    std::string description = "<p>一二三四五";
    for (int i = 0; i < MENTIONS; i++) description += "<img src=\"desc/gone.jpg\">";
    description += "</p>";
    work.write("p.csv", package_text(PACKAGE_COLUMNS, {{{"title", "缺图"},
                                                        {"price", "1.00"},
                                                        {"num", "1"},
                                                        {"picture", "ok:1:0:|;"},
                                                        {"description", description}}}));
    cli_result r = copy("--out out/shop.csv --package p.csv");
    EXPECT_EQ(r.status, 0) << last_line(r.out);
    EXPECT_EQ(count_of(r.out, "desc/gone.jpg"), 1u) << r.out.substr(0, 4000);
    EXPECT_NE(
        r.out.find(
            "下载失败：desc/gone.jpg，返回的错误信息：\n数据包文件夹中没有这个图片文件（描述中有 " +
            std::to_string(MENTIONS) + " 处）"),
        std::string::npos)
        << r.out.substr(0, 4000);
    EXPECT_EQ(count_of(r.out, "描述图片"), 1u);  // one picture to "download"
    r = run_baobei_cli(work, "check p.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "第 4 行 (description): 宝贝描述有 " + std::to_string(25 * MENTIONS + 12) +
                  " 个字符，应在 5 到 25000 之间\n"
                  "第 4 行 (description): 描述图片不在数据包文件夹中: desc/gone.jpg（描述中有 " +
                  std::to_string(MENTIONS) + " 处）\n共 1 个宝贝, 2 个问题\n");
}

// A JPEG of random noise, far above the picture limit at this quality.
void write_noise_jpeg(const std::string& path, int side) {
    // The fixed seed gives the same pixels, and so the same file size, on each run. Noise is used
    // because JPEG can hardly compress it.
    std::mt19937 random(11);
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * 3);
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
    wand_holder w;
    // A failed ASSERT leaves just this helper, not the calling test, and it needs a function that
    // returns void.
    ASSERT_EQ(MagickConstituteImage(w.wand, side, side, "RGB", CharPixel, pixels.data()),
              MagickTrue);
    // The file is written with the ending .tbi, which names no image format, so JPEG has to be set
    // explicitly.
    MagickSetImageFormat(w.wand, "JPEG");
    MagickSetImageCompressionQuality(w.wand, 98);
    ASSERT_EQ(MagickWriteImage(w.wand, path.c_str()), MagickTrue);
}

// Two items, one with a picture that is too big and one whose picture file does not exist. Both
// must be written: a missing picture is reported but does not drop the item.
TEST_F(package_items_fixture, pictures_over_the_limit_are_shrunk_and_missing_ones_reported) {
    std::filesystem::create_directories(work.file("p"));
    write_noise_jpeg(work.file("p/big.tbi"), 700);
    const std::string original = file_bytes(work.file("p/big.tbi"));
    // A precondition: if the noise picture were within the limit, the checks on shrinking below
    // would prove nothing.
    ASSERT_GT(original.size(), static_cast<size_t>(IMAGE_SIZE_LIMIT));
    work.write("p.csv", package_text(PACKAGE_COLUMNS, {{{"title", "大图"},
                                                        {"price", "1.00"},
                                                        {"picture", "big:1:0:|;"},
                                                        {"description", "<p>一二三四五</p>"}},
                                                       {{"title", "缺图"},
                                                        {"price", "2.00"},
                                                        {"picture", "gone:1:0:|;"},
                                                        {"description", "<p>一二三四五</p>"}}}));
    cli_result r = copy("--out out.csv --package p.csv");
    // 3 again, although no item was left out: one lacks its main picture, and that alone is
    // enough.
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    const long size = static_cast<long>(file_bytes(work.file("out/big.tbi")).size());
    EXPECT_GT(size, 0);
    EXPECT_LE(size, IMAGE_SIZE_LIMIT);
    EXPECT_EQ(file_bytes(work.file("p/big.tbi")), original);  // the package's own stays
    EXPECT_NE(r.out.find("下载失败：" + work.file("p/gone.tbi")), std::string::npos) << r.out;
    EXPECT_EQ(last_line(r.out), "数据包: 2 个宝贝已写入, 0 个未写入, 1 个缺少主图");
}

TEST_F(package_items_fixture, the_67_column_head_and_the_vendor_values) {
    // No package is involved here, just a vendor item, so the seven further columns can only be
    // filled with the command's own defaults.
    cli_result r = copy("--columns 67 --out v.csv 'https://item.taobao.com/item.htm?id=51'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = ucs2_to_utf8(file_bytes(work.file("v.csv")));
    const std::vector<std::string> lines = split_all(text, '\n');
    // The version line, the keys, the captions and one item; the indexes used below depend on
    // these four.
    ASSERT_GE(lines.size(), 4u);
    std::string keys, captions;
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        // Each name is followed by a TAB, so the seven further names can be appended directly. The
        // 60-column comparison below has to cut the last TAB off again.
        keys += std::string(package_columns[i].key) + "\t";
        captions += std::string(package_columns[i].caption) + "\t";
    }
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFversion 1.00");
    EXPECT_EQ(lines[1], keys +
                            "qualification\tadd_qualification\to2o_bind_service\ttmall_extend\t"
                            "product_combine\ttmall_item_prop_combine\ttaoschema_extend");
    EXPECT_EQ(lines[2], captions +
                            "商品资质\t增加商品资质\t关联线下服务\ttmall扩展字段\t产品组合\t"
                            "tmall属性组合\ttaoschema扩展字段");
    // The last seven fields take 16 characters: a TAB and the 8 of the quoted "%7B%7D", a TAB and
    // the 1, then five TABs for five empty fields.
    EXPECT_EQ(lines[3].substr(lines[3].size() - 16), "\t\"%7B%7D\"\t1\t\t\t\t\t");

    // The setting does the same; 60 is the default, and another value is refused.
    work.write("baobei.conf", service_settings(vendor.base) + "PACKAGE_COLUMNS = 67\n");
    r = copy("--out s.csv 'https://item.taobao.com/item.htm?id=51'");
    EXPECT_EQ(split_all(ucs2_to_utf8(file_bytes(work.file("s.csv"))), '\n')[1], lines[1]);
    // The settings file still says 67 at this point, so this shows that the option on the command
    // line overrides the setting.
    r = copy("--columns 60 --out t.csv 'https://item.taobao.com/item.htm?id=51'");
    EXPECT_EQ(split_all(ucs2_to_utf8(file_bytes(work.file("t.csv"))), '\n')[1],
              keys.substr(0, keys.size() - 1));
    // s.csv exists from the run above, so the status 2 comes from the value 61 and not from an
    // unreadable package.
    EXPECT_EQ(copy("--columns 61 --out u.csv --package s.csv").status, 2);
}

// The 60 known fields of an item, quoted, each after a TAB but the first.
std::string known_fields(const item_values& item) {
    std::string line;
    for (int i = 0; i < PACKAGE_COLUMNS; i++) {
        const auto found = item.find(package_columns[i].key);
        line += (i > 0 ? "\t" : "") + quoted(found == item.end() ? "" : found->second);
    }
    return line;
}

// A package (UTF-8 with its mark) of our 60 columns and then `extra_keys` (with
// `extra_captions`), whose lines are the known fields of an item and then the raw text given.
std::string package_with(const std::vector<std::string>& extra_keys,
                         const std::vector<std::string>& extra_captions,
                         const std::vector<std::pair<item_values, std::string>>& items) {
    std::string head = package_head_utf8(PACKAGE_COLUMNS);
    std::string keys, captions;
    for (const std::string& key : extra_keys) keys += "\t" + key;
    for (const std::string& caption : extra_captions) captions += "\t" + caption;
    // The head is three lines, each ended by a line break. The captions go in before the last
    // break and the keys before the second one, which ends the key line. The two lists may differ
    // in length; with no captions given, just the key line grows.
    head.insert(head.size() - 1, captions);
    head.insert(head.find('\n', head.find('\n') + 1), keys);
    std::string text = "\xEF\xBB\xBF" + head;
    // `rest` is added as it is, without quoting, so it must bring its own leading TABs; that lets
    // a test write bare, quoted or malformed fields.
    for (const auto& [item, rest] : items) text += known_fields(item) + rest + "\n";
    return text;
}

// The line of the output (UTF-8) that begins with the quoted title.
std::string line_of(const std::string& text, const std::string& title) {
    // Works because the title is the first column and is always quoted: the closing quote keeps 甲
    // from matching 甲款. With no such line the result is empty, and the ends_with checks on it
    // fail.
    for (const std::string& line : split_all(text, '\n'))
        if (line.rfind(quoted(title), 0) == 0) return line;
    return "";
}

bool ends_with(const std::string& text, const std::string& end) {
    // The length is compared first because the subtraction is unsigned: for a text shorter than
    // `end` it would wrap, and compare would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(package_items_fixture, a_67_column_package_keeps_its_columns_in_a_60_column_export) {
    const std::string vendor_item = "'https://item.taobao.com/item.htm?id=51'";
    // Before any package: what a vendor-only export writes.
    cli_result r = copy("--out before.csv " + vendor_item);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> keys, captions;
    for (int i = PACKAGE_COLUMNS; i < PACKAGE_KNOWN_COLUMNS; i++) {
        keys.push_back(package_columns[i].key);
        captions.push_back(package_columns[i].caption);
    }
    const item_values full = {{"title", "七列宝贝"},
                              {"price", "9.00"},
                              {"num", "1"},
                              {"num_id", "6701"},
                              {"picture", "u:1:0:|" + vendor.base + "/img/main.gif;"}};
    item_values empty = full;
    empty["title"] = "空七列";
    empty["num_id"] = "6702";
    // Each field as our writer writes it: quoted where the column is, or where the value needs
    // it (a quote, a TAB); bare elsewhere.
    const std::string seven = "\t\"%7B%22q%22%3A1%7D\"\t0\t\"svc\"\"1\"\t\"a\tb\"\t7\t\tx";
    work.write("p67.csv",
               package_with(keys, captions, {{full, seven}, {empty, "\t\"\"\t\t\t\t\t\t"}}));
    r = copy("--out out.csv --package p67.csv " + vendor_item);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包含有 67 列格式的字段, 按 67 列写出\n"), std::string::npos) << r.out;
    const std::string out = ucs2_to_utf8(file_bytes(work.file("out.csv")));
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n', out.find('\n') + 1) + 1) + 1),
              "\xEF\xBB\xBF" + package_head_utf8(PACKAGE_KNOWN_COLUMNS));
    EXPECT_TRUE(ends_with(line_of(out, "七列宝贝"), seven)) << line_of(out, "七列宝贝");
    EXPECT_TRUE(ends_with(line_of(out, "空七列"), "\t\"\"\t\t\t\t\t\t"));
    // The vendor's item gets the seller tool's values, as in a 67-column export.
    EXPECT_TRUE(ends_with(line_of(out, "第一件"), "\t\"%7B%7D\"\t1\t\t\t\t\t"));

    // An export of package items with nothing after the 60th column keeps today's head.
    work.write("empty.csv", package_with(keys, captions, {{empty, "\t\"\"\t\t\t\t\t\t"}}));
    r = copy("--out e.csv --package empty.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("按 67 列写出"), std::string::npos);
    const std::vector<std::string> lines =
        split_all(ucs2_to_utf8(file_bytes(work.file("e.csv"))), '\n');
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1] + "\n", split_all(package_head_utf8(), '\n')[1] + "\n");
    EXPECT_EQ(split_all(lines[3], '\t').size(), static_cast<size_t>(PACKAGE_COLUMNS));
    // And a vendor-only export after packages were opened is byte for byte the one before.
    r = copy("--out after.csv " + vendor_item);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(file_bytes(work.file("after.csv")), file_bytes(work.file("before.csv")));
}

TEST_F(package_items_fixture, columns_no_head_knows_are_written_back_in_the_order_first_met) {
    const std::string picture = "u:1:0:|" + vendor.base + "/img/main.gif;";
    // The second column's caption is a known one's: the key stands in for it.
    work.write(
        "p.csv",
        package_with({"shop_note", "supplier_code"}, {"店铺备注", "宝贝名称"},
                     {{{{"title", "甲"}, {"price", "1.00"}, {"picture", picture}}, "\t\tS-1"},
                      {{{"title", "乙"}, {"price", "2.00"}, {"picture", picture}},
                       "\t备注 一\t\"q\"\"uote\""}}));
    cli_result r = copy("--out out.csv --package p.csv 'https://item.taobao.com/item.htm?id=51'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包含有表头以外的列, 按 67 列写出, 这些列写在第 67 列之后\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("数据包含有表头以外的 2 列, 写在表头最后: \"supplier_code\", \"shop_note\"\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("数据包检查: 第 2 行"), std::string::npos) << r.out;  // the head is none
    const std::string out = ucs2_to_utf8(file_bytes(work.file("out.csv")));
    const std::vector<std::string> lines = split_all(out, '\n');
    // After all 67 columns: a reader by position takes none of them for the seven later ones.
    const std::vector<std::string> head = split_all(package_head_utf8(PACKAGE_KNOWN_COLUMNS), '\n');
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], head[1] + "\tsupplier_code\tshop_note");
    EXPECT_EQ(lines[2], head[2] + "\tsupplier_code\t店铺备注");
    const std::string seller_values = "\t\"%7B%7D\"\t1\t\t\t\t\t";
    EXPECT_TRUE(ends_with(line_of(out, "甲"), seller_values + "\tS-1\t")) << line_of(out, "甲");
    EXPECT_TRUE(ends_with(line_of(out, "乙"), seller_values + "\t\"q\"\"uote\"\t备注 一"))
        << line_of(out, "乙");
    EXPECT_TRUE(ends_with(line_of(out, "第一件"), seller_values + "\t\t"));
    EXPECT_EQ(split_all(line_of(out, "第一件"), '\t').size(),
              static_cast<size_t>(PACKAGE_KNOWN_COLUMNS + 2));
    // Read back, the columns hold the values; `check` finds nothing wrong with the head.
    package_contents back;
    std::string error;
    ASSERT_EQ(read_package(work.file("out.csv"), &back, &error), 1) << error;
    EXPECT_EQ(back.head.captions.back(), "店铺备注");
    EXPECT_EQ(std::string(back.items[1].get("shop_note")), gbk_from_utf8("备注 一"));
    r = run_baobei_cli(work, "check out.csv");
    EXPECT_EQ(r.out.find("未知的列"), std::string::npos) << r.out;
}

TEST_F(package_items_fixture, hostile_column_keys_never_reach_the_head) {
    const std::string picture = "u:1:0:|" + vendor.base + "/img/main.gif;";
    // Keys as the head line has them (quoted where they hold a TAB, a line break or a quote),
    // the key they stand for and why it is refused ("" when it is written).
    struct key_case {
        std::string written, key, why;
    };
    std::vector<key_case> cases = {
        {"\"a\tb\"", "a\tb", "列名含有制表符、换行、引号或控制字符"},
        {"\"say\"\"hi\"", "say\"hi", "列名含有制表符、换行、引号或控制字符"},
        {"\"a\nb\"", "a\nb", "列名含有制表符、换行、引号或控制字符"},
        {"\"c\rd\"", "c\rd", "列名含有制表符、换行、引号或控制字符"},
        {"\"\"", "", "列名是空的"},
        {"Title", "Title", "与已知的列 title 同名"},
        {std::string(EXPORT_EXTRA_NAME_BYTES_MAX + 1, 'k'),
         std::string(EXPORT_EXTRA_NAME_BYTES_MAX + 1, 'k'), "列名超过 128 字节"},
        {"dup", "dup", ""},
        {"dup", "dup", "表头中重复的列"},
    };
    for (int i = 0; i < 30; i++) cases.push_back({"k" + std::to_string(i), "", ""});
    std::vector<std::string> keys, captions, others;
    std::string values, other_values;
    for (size_t i = 0; i < cases.size(); i++) {
        keys.push_back(cases[i].written);
        captions.push_back("c");
        values += "\tv" + std::to_string(i);
    }
    // A second package brings 40 more: 31 + 29 fill the 60 columns, the last 11 are dropped.
    for (int i = 0; i < 40; i++) {
        others.push_back("m" + std::to_string(i));
        other_values += "\tw" + std::to_string(i);
    }
    const item_values first = {{"title", "甲"}, {"price", "1.00"}, {"picture", picture}};
    const item_values second = {{"title", "乙"}, {"price", "2.00"}, {"picture", picture}};
    work.write("h.csv", package_with(keys, captions, {{first, values}}));
    work.write("m.csv", package_with(others, {}, {{second, other_values}}));
    cli_result r = copy("--out out.csv --package h.csv --package m.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const key_case& c : cases) {
        if (c.why.empty()) continue;
        SCOPED_TRACE(c.why);
        const std::string shown = shown_key(c.key);
        EXPECT_NE(r.out.find("数据包 h.csv: 列 " + shown + " 不能写入导出的表头 (" + c.why +
                             "), 导出时不写入\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(
            r.out.find("数据包的列 " + shown + " 不能写入表头 (" + c.why + "), 这一列的值未写出\n"),
            std::string::npos);
    }
    std::string dropped;
    for (int i = 29; i < 40; i++) dropped += (i > 29 ? ", \"m" : "\"m") + std::to_string(i) + "\"";
    EXPECT_NE(r.out.find("数据包中表头以外的列超过 60 列, 这些列的值未写出: " + dropped + "\n"),
              std::string::npos)
        << r.out;
    package_contents back;
    std::string error;
    ASSERT_EQ(read_package(work.file("out.csv"), &back, &error), 1) << error;
    std::vector<std::string> expected(back.head.keys.begin(),
                                      back.head.keys.begin() + PACKAGE_KNOWN_COLUMNS);
    for (int i = 0; i < PACKAGE_KNOWN_COLUMNS; i++) EXPECT_EQ(expected[i], package_columns[i].key);
    expected.push_back("dup");
    for (int i = 0; i < 30; i++) expected.push_back("k" + std::to_string(i));
    for (int i = 0; i < 29; i++) expected.push_back("m" + std::to_string(i));
    EXPECT_EQ(back.head.keys, expected);
    EXPECT_EQ(back.head.captions.size(), expected.size());
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(std::string(back.items[0].get("dup")), "v7");  // the first of its key
    EXPECT_EQ(std::string(back.items[0].get("k29")), "v38");
    EXPECT_EQ(std::string(back.items[0].get("title")), gbk_from_utf8("甲"));
    EXPECT_EQ(std::string(back.items[1].get("m28")), "w28");
    for (const package_item& item : back.items) EXPECT_EQ(item.fields.size(), expected.size());
    // `check` names the columns the export cannot write back, and only those.
    r = run_baobei_cli(work, "check h.csv");
    EXPECT_NE(r.out.find("第 2 行 (\"dup\"): 未知的列，导出时不能写回: 表头中重复的列\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("第 2 行 (\"a\\tb\"): 未知的列，导出时不能写回: "), std::string::npos);
    EXPECT_NE(r.out.find("第 2 行 (\"\"): 未知的列，导出时不能写回: 列名是空的\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("(\"k0\")"), std::string::npos);
    EXPECT_EQ(r.out.find("(k0)"), std::string::npos);
}

// Quotes a writer left undoubled inside quoted fields are read as text and written back doubled,
// in a column the export writes (the description) and in one it keeps as the package had it.
TEST_F(package_items_fixture, unpaired_quotes_are_kept_and_written_back_doubled) {
    const std::string picture = "u:1:0:|" + vendor.base + "/img/main.gif;";
    std::string line = known_fields({{"title", "引号"},
                                     {"price", "1.00"},
                                     {"picture", picture},
                                     {"description", "DESC"},
                                     {"outer_id", "OUTER"}});
    line.replace(line.find("\"DESC\""), 6, "\"<font color=\"blue\">蓝色的字</font>\"");
    line.replace(line.find("\"OUTER\""), 7, "\"A\"1\"");
    work.write("p.csv", "\xEF\xBB\xBF" + package_head_utf8(PACKAGE_COLUMNS) + line + "\n");
    cli_result r = copy("--out out.csv --package p.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(
        r.out.find("第 4 行 (description): 第 13 个字符起有 2 个不成对的引号，已作为文字保留"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("第 4 行 (outer_id): 第 2 个字符是不成对的引号，已作为文字保留"),
              std::string::npos)
        << r.out;
    const std::string out = ucs2_to_utf8(file_bytes(work.file("out.csv")));
    EXPECT_NE(out.find("\t\"<font color=\"\"blue\"\">蓝色的字</font>\"\t"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\t\"A\"\"1\"\t"), std::string::npos) << out;
    package_contents back;
    std::string error;
    ASSERT_EQ(read_package(work.file("out.csv"), &back, &error), 1) << error;
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_TRUE(back.items[0].problems.empty()) << back.items[0].problems[0].reason;
    EXPECT_EQ(utf8_from_gbk(std::string(back.items[0].get("description")).c_str()),
              "<font color=\"blue\">蓝色的字</font>");
    EXPECT_EQ(std::string(back.items[0].get("outer_id")), "A\"1");
}

// Lines of another field count that no line completes are items not added, each named; lines
// that complete each other are one item, and the log says which.
TEST_F(package_items_fixture, unreadable_lines_count_as_items_not_added) {
    const std::string picture = "u:1:0:|" + vendor.base + "/img/main.gif;";
    const item_values item = {{"title", "好"}, {"price", "1.00"}, {"picture", picture}};
    std::string text = package_with({}, {}, {{item, ""}});
    const std::string line = text.substr(text.rfind('\n', text.size() - 2) + 1);
    std::string second = line, cut = line;
    second.replace(second.find("\"好\""), 5, "\"好二\"");
    // The description unquoted, with a line break in it: the item's line in two.
    cut.replace(cut.find("\"好\""), 5, "\"好三\"");
    size_t at = 0;
    for (int i = 0; i < 20; i++) at = cut.find('\t', at) + 1;  // description, the 21st column
    cut.replace(at, 2, "第一段\n第二段");
    text += "x\ty\n" + second + cut + line.substr(0, line.size() - 1) + "\textra\n";
    work.write("p.csv", text);
    cli_result r = copy("--out out.csv --package p.csv");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包 p.csv 第 5 行: 这一行有 2 个字段，表头有 60 个，未读取\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("数据包 p.csv 第 7 行 (description): 第 7 至 8 行是一个宝贝：字段中的"
                         "换行没有加引号，已接起来读取\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("数据包 p.csv 第 9 行: 这一行有 61 个字段，表头有 60 个，未读取\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("数据包 p.csv: 3 个宝贝已加入, 2 个未加入\n"), std::string::npos) << r.out;
    EXPECT_EQ(last_line(r.out), "数据包: 3 个宝贝已写入, 2 个未写入");
    // Written, the joined item's description is one quoted field again.
    package_contents out;
    std::string error;
    ASSERT_EQ(read_package(work.file("out.csv"), &out, &error), 1) << error;
    ASSERT_EQ(out.items.size(), 3u);
    EXPECT_EQ(utf8_from_gbk(std::string(out.items[2].get("description")).c_str()),
              "第一段\n第二段");
    EXPECT_TRUE(out.items[2].problems.empty());
}

// The first export becomes the package for the second. The one permitted difference is the folder
// of the description picture, which follows the output name.
TEST_F(package_items_fixture, a_package_of_our_own_read_and_written_again_is_the_same) {
    cli_result r = copy(
        "--out one.csv 'https://item.taobao.com/item.htm?id=51' "
        "'https://item.taobao.com/item.htm?id=53'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = copy("--out again/two.csv --package one.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string one = ucs2_to_utf8(file_bytes(work.file("one.csv")));
    const std::string two = ucs2_to_utf8(file_bytes(work.file("again/two.csv")));
    const std::string from = wine(work.file("one/desc")), to = wine(work.file("again/two/desc"));
    // Exactly one, from item 53. The replace below changes a single place, so a second mention
    // would make the comparison fail for the wrong reason.
    ASSERT_EQ(count_of(one, from), 1u) << one;
    one.replace(one.find(from), from.size(), to);
    EXPECT_EQ(two, one);
    // Each character of the path takes two bytes in the file. Going from one\desc to
    // again\two\desc adds 6 characters, so the second file is 12 bytes longer.
    EXPECT_EQ(file_bytes(work.file("again/two.csv")).size(),
              file_bytes(work.file("one.csv")).size() + 2 * (to.size() - from.size()));
}

// The package's lines follow the list: the packages' items in the order of the options and of
// their lines, then the addresses in the order given.
TEST_F(package_items_fixture, lines_follow_the_packages_and_the_addresses_in_order) {
    catalogue.write("items/52.json", plain_item_json("52", "第三件", "main.gif"));
    item_values a1 = {{"title", "甲一"}, {"price", "1.00"}, {"num", "1"}, {"num_id", "2001"}};
    item_values a2 = {{"title", "甲二"}, {"price", "2.00"}, {"num", "1"}, {"num_id", "2002"}};
    item_values b1 = {{"title", "乙一"}, {"price", "3.00"}, {"num", "1"}, {"num_id", "3001"}};
    work.write("a.csv", package_text(PACKAGE_COLUMNS, {a2, a1}));
    work.write("b.csv", package_text(PACKAGE_COLUMNS, {b1}));
    cli_result r = copy(
        "--out order.csv --package b.csv --package a.csv "
        "'https://item.taobao.com/item.htm?id=53' 'https://item.taobao.com/item.htm?id=51' "
        "'https://item.taobao.com/item.htm?id=52'");
    ASSERT_EQ(r.status, 3) << r.out << r.err;  // the packages' items have no main picture
    package_contents out;
    std::string error;
    ASSERT_EQ(read_package(work.file("order.csv"), &out, &error), 1) << error;
    std::vector<std::string> titles;
    for (const package_item& item : out.items)
        titles.push_back(utf8_from_gbk(std::string(item.get("title")).c_str()));
    EXPECT_EQ(titles,
              (std::vector<std::string>{"乙一", "甲二", "甲一", "第二件", "第一件", "第三件"}));
}

// Re-exporting a package of one's own with the rules it was exported with: the titles come out
// as they went in; the prices are ruled again, and the log says so once per package.
TEST_F(package_items_fixture, a_package_of_our_own_exported_again_is_not_ruled_twice) {
    const std::string rules =
        "--title-prefix 【包邮】 --title-replace 第=【第】 --price-factor 1.5 ";
    cli_result r = copy(rules +
                        "--out one.csv 'https://item.taobao.com/item.htm?id=51' "
                        "'https://item.taobao.com/item.htm?id=53'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::filesystem::create_directories(work.file("copy"));
    std::filesystem::copy(work.file("one.csv"), work.file("copy/same.csv"));
    std::filesystem::copy(work.file("one"), work.file("copy/same"),
                          std::filesystem::copy_options::recursive);
    r = copy(rules + "--out two.csv --package one.csv --package copy/same.csv");
    ASSERT_EQ(r.status, 3) << r.out << r.err;  // the copy's items are listed already
    EXPECT_EQ(count_of(r.out, "的价格按导出规则再次调整"), 1u) << r.out;
    EXPECT_NE(r.out.find(" 数据包 one.csv 的价格按导出规则再次调整\n"), std::string::npos) << r.out;

    package_contents one, two;
    std::string error;
    ASSERT_EQ(read_package(work.file("one.csv"), &one, &error), 1) << error;
    ASSERT_EQ(read_package(work.file("two.csv"), &two, &error), 1) << error;
    ASSERT_EQ(one.items.size(), 2u);
    ASSERT_EQ(two.items.size(), 2u);
    const char* const titles[] = {"【包邮】【第】一件", "【包邮】【第】二件"};
    for (size_t n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(utf8_from_gbk(std::string(one.items[n].get("title")).c_str()), titles[n]);
        EXPECT_EQ(utf8_from_gbk(std::string(two.items[n].get("title")).c_str()), titles[n]);
        EXPECT_EQ(std::string(one.items[n].get("price")), "13.20");
        EXPECT_EQ(std::string(two.items[n].get("price")), "19.80");
    }

    // Without a price rule there is nothing to say.
    r = copy("--title-prefix 【包邮】 --out three.csv --package two.csv");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("再次调整"), std::string::npos) << r.out;
}

}  // namespace
