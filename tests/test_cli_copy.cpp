// baobei-cli copy as a black box: the program run against the reference vendor service with a
// settings file and a data folder of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_ports.h"
#include "export/picture_failures.h"
#include "export/picture_work.h"
#include "support/bounded_wait.h"
#include "support/cli_run.h"
#include "support/closed_port.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

// The search resumes one byte after each match, so overlapping matches count too.
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The last line of a text.
std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    // For a text of one line rfind gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

std::string page(const std::string& id) {
    return "https://item.taobao.com/item.htm?id=" + id;
}

// Each test gets folders and a running vendor service of its own, so cache, settings and packages
// never carry over from one test to another. Several runs within one test do share the work folder
// and with it the cache.
struct cli_fixture : ::testing::Test {
    temp_dir work;  // current folder of the command, settings file, data folder
    temp_dir catalogue;
    vendor_service vendor;

    // Items 51 and 53 load, while 52 is answered with a page that is no JSON and so fails however
    // often it is asked for. The settings come last because they need the address of the started
    // service. If the service does not start, the assertion keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(catalogue.file("items"));
        std::filesystem::create_directories(catalogue.file("www/img"));
        catalogue.write("startup.txt", "0^^");
        catalogue.write("www/img/main.gif", small_picture_bytes());
        catalogue.write("items/51.json", plain_item_json("51", "命令行宝贝", "main.gif"));
        catalogue.write("items/52.json", "<html>busy</html>");
        catalogue.write("items/53.json", plain_item_json("53", "最后一个", "main.gif"));
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        use_service(vendor.base);
    }
    // Replaces the whole settings file, so anything a test wants to add to it must be appended
    // after this call.
    void use_service(const std::string& base) { work.write("baobei.conf", service_settings(base)); }
    // Runs the command in the work folder; `prefix` (shell text) runs before it, and
    // `data_dir` is its BAOBEI_DATA_DIR.
    cli_result copy(const std::string& arguments, const std::string& prefix = "",
                    const std::string& data_dir = "") {
        return run_baobei_cli(work, "copy " + arguments, prefix, data_dir);
    }
};

TEST_F(cli_fixture, loads_the_addresses_of_the_arguments) {
    // The second argument holds two addresses parted by a space, the first without a scheme and on
    // a Tmall host, the second a repeat of the first argument. One run thus covers splitting,
    // rewriting and dropping repeats.
    cli_result r = copy("'" + page("51") + "' 'x.tmall.com/item.htm?id=53&y=1 " + page("51") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The address was given with https and is logged with http: the log shows the form the program
    // rewrote it to. The title must come on the very next line.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\\d\\d:\\d\\d:\\d\\d 加载宝贝 http://item.taobao.com/item.htm\\?id=51\n"
                          "\\d\\d:\\d\\d:\\d\\d 命令行宝贝\n")))
        << r.out;
    EXPECT_NE(r.out.find(" 最后一个\n"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "加载宝贝 "), 2u);  // the repeated address is loaded once
    EXPECT_NE(r.out.find(" 宝贝已加载完成!\n"), std::string::npos);
}

TEST_F(cli_fixture, failed_items_follow_the_on_failure_option) {
    std::string ids = "'" + page("51") + " " + page("52") + " " + page("53") + "'";

    // An item asked for and not loaded: status 3 also without a package, so a script can tell.
    cli_result skip = copy(ids);  // skip is the default
    EXPECT_EQ(skip.status, 3);
    EXPECT_NE(skip.out.find(" 最后一个\n"), std::string::npos);
    EXPECT_NE(skip.out.find("加载失败的宝贝地址:\nhttp://item.taobao.com/item.htm?id=52\n"),
              std::string::npos)
        << skip.out;
    EXPECT_NE(skip.err.find("-> no"), std::string::npos);

    cli_result retry = copy("--on-failure retry " + ids);
    EXPECT_EQ(retry.status, 3);
    EXPECT_EQ(count_of(retry.out, "错误: 无法解析宝贝的JSON数据"), size_t(CLI_RETRY_LIMIT + 1));
    EXPECT_NE(retry.out.find(" 最后一个\n"), std::string::npos);

    cli_result cancel = copy("--on-failure cancel " + ids);
    EXPECT_EQ(cancel.status, 1);
    EXPECT_NE(cancel.out.find(" 宝贝加载已中止!\n"), std::string::npos);
    EXPECT_EQ(cancel.out.find("最后一个"), std::string::npos);
}

TEST_F(cli_fixture, writes_the_package_at_a_path_relative_to_the_caller) {
    // Lines end in CR LF, as Windows editors write them; the CR must not end up in the address.
    work.write("list.txt", page("51") + "\r\n" + page("53") + "\r\n");
    cli_result r = copy("--no-sku-images --out pkg.csv --from list.txt");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));
    // The pictures go to a folder beside the list, named like it without ".csv".
    EXPECT_TRUE(std::filesystem::is_directory(work.file("pkg")));
    EXPECT_EQ(last_line(r.out), "数据包: 2 个宝贝已写入, 0 个未写入");

    // Missing folders above the package are made; a relative data folder is the caller's.
    r = copy("--out new/deeper/pkg.csv " + page("51"), "", "data/here");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("new/deeper/pkg.csv")));
    // The database appears under the work folder, which shows that "data/here" was resolved from
    // the folder the command was called in.
    EXPECT_TRUE(std::filesystem::exists(work.file("data/here/sql.db")));
}

TEST_F(cli_fixture, every_item_loaded_without_a_package_is_status_0) {
    cli_result r = copy(page("51") + " " + page("53"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A path that cannot become the package is refused before any item is asked for.
TEST_F(cli_fixture, an_out_path_that_cannot_be_the_package_is_refused_before_loading) {
    std::filesystem::create_directories(work.file("a_folder"));
    work.write("plain_file", "x");
    std::filesystem::create_directories(work.file("clash.csv"));  // a folder as the file
    work.write("pics", "x");                                      // a file as the picture folder
    const struct {
        const char* out;
        const char* reason;
    } cases[] = {
        {"a_folder", "it names a folder"},
        {"new/", "it names a folder"},
        {"clash", "something that is no regular file stands at"},
        {"pics.csv", "a file stands where the picture folder"},
        {"plain_file/pkg.csv", "is no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        cli_result r = copy(std::string("--out ") + c.out + " " + page("51"));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("copy: --out ") + c.out + ": "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("加载宝贝"), std::string::npos);        // nothing was loaded
        EXPECT_FALSE(std::filesystem::exists(work.file("sql.db")));  // not even started up
    }
    // The edge: an existing package file is replaced, a missing .csv is added.
    work.write("old.csv", "earlier");
    EXPECT_EQ(copy("--out old.csv " + page("51")).status, 0);
    EXPECT_EQ(copy("--out fresh " + page("51")).status, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(work.file("fresh.csv")));
}

TEST_F(cli_fixture, a_package_without_some_items_ends_with_its_own_status) {
    cli_result r = copy("--out pkg.csv " + page("51") + " " + page("52") + " " + page("53"));
    // Status 3 sets a package that was written with gaps apart from full success (0) and from no
    // package at all (1).
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));
    EXPECT_EQ(last_line(r.out), "数据包: 2 个宝贝已写入, 1 个未写入");

    r = copy("--on-failure cancel --out other.csv " + page("51") + " " + page("52"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(work.file("other.csv")));
    // Item 51 had loaded, but the cancel stops the export as a whole, so it counts as not written
    // along with 52 and no file appears.
    EXPECT_EQ(last_line(r.out), "数据包: 0 个宝贝已写入, 2 个未写入");
}

TEST_F(cli_fixture, a_full_disk_while_pictures_download_is_no_success) {
    // Pictures larger than the files the command may write: as on a full disk.
    std::filesystem::create_directories(catalogue.file("www/img"));
    // The limit set below is 200 × 512 = 102400 bytes, so a picture of 300000 bytes cannot be
    // stored, while smaller files the command writes still fit.
    catalogue.write("www/img/large.bmp", std::string(300000, 'p'));
    catalogue.write("items/51.json", plain_item_json("51", "命令行宝贝", "large.bmp"));
    catalogue.write("items/53.json", plain_item_json("53", "最后一个", "large.bmp"));
    const std::string older = "an older package";
    work.write("pkg.csv", older);

    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored signals
    // stay ignored across exec, so the program sees a failed write instead, as it would on a full
    // disk, and has to report it itself.
    cli_result r = copy("--out pkg.csv " + page("51") + " " + page("53"),
                        "trap '' XFSZ; ulimit -f 200;");  // 200 blocks of 512 bytes

    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("错误:"), std::string::npos) << r.err;
    // Neither item may count as written, although both had loaded without trouble before the
    // pictures failed.
    EXPECT_EQ(last_line(r.out), "数据包: 0 个宝贝已写入, 2 个未写入") << r.out;
}

// Shared by the two tests of refused commands; `err` needs to be only a part of the message, so
// the wording around it may change.
struct refusal_case {
    const char* name;
    std::string arguments;
    int status;
    const char* err;  // part of standard error
};

TEST_F(cli_fixture, refused_commands_end_with_a_status) {
    // Status 2 is for a command line that makes no sense, 1 for one that is understood but gives
    // nothing to load. In the second case list.txt does not exist, yet the usage text is expected:
    // the clash of options is found before any file is read.
    const refusal_case cases[] = {
        {"no addresses", "", 2, "usage:"},
        {"both arguments and a file", "--from list.txt " + page("51"), 2, "usage:"},
        {"unknown failure answer", "--on-failure maybe " + page("51"), 2, "usage:"},
        {"unknown dead host answer", "--on-dead-host maybe " + page("51"), 2, "usage:"},
        {"missing file", "--from missing.txt", 1, "cannot read"},
        {"no item address", "https://item.jd.com/item.htm?id=1", 1, "请输入正确的宝贝地址"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        cli_result r = copy(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(cli_fixture, the_startup_exchange_can_end_the_command) {
    catalogue.write("startup.txt", "2^^");
    cli_result upgrade = copy(page("51"));
    EXPECT_EQ(upgrade.status, 1);
    EXPECT_NE(upgrade.err.find("软件最近有重要升级"), std::string::npos);
    EXPECT_EQ(upgrade.out.find("加载宝贝"), std::string::npos);

    // Standard error names the address, the access code hidden, and the cause.
    closed_port refused;
    work.write("baobei.conf", service_settings(refused.base()) + "service_code = SECRET\n");
    cli_result unreachable = copy(page("51"));
    EXPECT_EQ(unreachable.status, 255);
    EXPECT_NE(unreachable.err.find("无法获取类目属性等信息，请重试！"), std::string::npos);
    EXPECT_NE(unreachable.err.find("启动检查失败：" + refused.base() +
                                   "/startup?v=3.2&code=***&account=：使用非阻塞方式连接发生错误，"
                                   "错误码:111, connect: Connection refused\n"),
              std::string::npos)
        << unreachable.err;
    EXPECT_EQ((unreachable.out + unreachable.err).find("SECRET"), std::string::npos);

    // An answer it cannot read counts as none.
    use_service(vendor.base);
    catalogue.write("startup.txt", "<html>maintenance</html>");
    cli_result garbage = copy(page("51"));
    EXPECT_EQ(garbage.status, 255);
    EXPECT_NE(garbage.err.find("启动检查的回复无法使用："), std::string::npos) << garbage.err;
    EXPECT_EQ(garbage.out.find("加载宝贝"), std::string::npos);
}

// An item with two SKUs.
std::string sku_item_json(const std::string& id, const std::string& title) {
    return R"({"item_get_response":{"item":{"num_iid":)" + id + R"(,"title":")" + title +
           R"(","cid":1,"location":{"state":"s","city":"c"},"price":"100.00","num":9,)"
           R"("valid_thru":7,"has_invoice":false,"has_warranty":false,"desc":"","props":"",)"
           R"("props_name":"","input_pids":"","input_str":"","property_alias":"",)"
           R"("item_imgs":{"item_img":[{"url":"{{base}}/img/main.gif"}]},)"
           R"("skus":{"sku":[{"price":"90.00","quantity":4,"properties":"1627207:28341"},)"
           R"({"price":"100.00","quantity":5,"properties":"1627207:28342"}]}}}})";
}

// The fields of the one item line of a package.
std::vector<std::string> item_fields(const std::string& path) {
    // Skips the two bytes of the byte order mark and takes the fourth line, after version, keys
    // and captions. The size check wants five pieces because the newline behind the item leaves an
    // empty last one. A file that is too short gives an empty list, so callers assert the number
    // of fields before they index. An item with a line break inside a field would be cut short
    // here.
    const std::string bytes = file_bytes(path);
    if (bytes.size() < 2) return {};
    const std::vector<std::string> lines = split_all(ucs2_to_utf8(bytes.substr(2)), '\n');
    return lines.size() > 4 ? split_all(lines[3], '\t') : std::vector<std::string>{};
}

TEST_F(cli_fixture, control_bytes_of_item_data_reach_the_terminal_escaped) {
    // The title is longer than the package takes, so the log names it as it is cut.
    catalogue.write(
        "items/62.json",
        sku_item_json(
            "62", "\\u001b]0;owned\\u0007\\u001b[2J" +
                      std::string("长长长长长长长长长长长长长长长长长长长长长长长长长长长长长")));
    // The title is logged on loading and again when the export shortens it, and both messages have
    // to escape it.
    cli_result r = copy("--out esc.csv " + page("62"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The item data holds JSON escapes that decode to real ESC and BEL bytes. Sent raw, the first
    // sequence would rename the terminal window and the second clear the screen; here they must
    // appear as plain text.
    EXPECT_NE(r.out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << r.out;
    // Finding the escaped form once is not enough: no raw control byte may remain in any other
    // line of the output either.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.out.find('\x07'), std::string::npos);
}

TEST_F(cli_fixture, export_rules_change_only_the_columns_they_name) {
    catalogue.write("items/61.json", sku_item_json("61", "命令行连衣裙"));
    // --title-replace is given twice and both replacements apply, which the log confirms with its
    // count of 2.
    cli_result r = copy(
        "--price-factor 1.2 --price-round .9 --title-replace 连衣裙=长裙 "
        "--title-replace 命令行=CLI --stock 3 --out ruled.csv " +
        page("61"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" 导出规则: 价格 ×1.20 +0.00 取整到 .90; 标题替换 2 条; 库存 固定为 3; "
                         "图片 下载原图\n"),
              std::string::npos)
        << r.out;
    // Without the options, from the same cache: the columns as the marketplace gave them.
    r = copy("--out plain.csv " + page("61"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" 导出规则: 价格 不变; 标题 不变; 库存 不变; 图片 下载原图\n"),
              std::string::npos);

    const std::vector<std::string> ruled = item_fields(work.file("ruled.csv"));
    const std::vector<std::string> plain = item_fields(work.file("plain.csv"));
    // The loop below indexes all 60 columns, so a short or unreadable package has to end the test
    // here.
    ASSERT_EQ(ruled.size(), 60u);
    ASSERT_EQ(plain.size(), 60u);
    // Column index, then the plain and the ruled value. The price 100.00 × 1.2 is 120.00 and ends
    // up at 120.90; the SKU at 90.00 becomes 108.00, then 108.90. The stock of 3 applies to each
    // SKU, so the item's quantity is 3 + 3 = 6.
    const std::map<size_t, std::pair<std::string, std::string>> changed = {
        {0, {"\"命令行连衣裙\"", "\"CLI长裙\""}},
        {7, {"100.00", "120.90"}},
        {9, {"9", "6"}},
        {30,
         {"\"90.00:4::1627207:28341;100.00:5::1627207:28342;\"",
          "\"108.90:3::1627207:28341;120.90:3::1627207:28342;\""}},
    };
    for (size_t i = 0; i < 60; i++) {
        auto found = changed.find(i);
        if (found == changed.end()) {
            // Any column outside the map must be the same in both packages, so a rule that leaks
            // into another column is caught.
            EXPECT_EQ(ruled[i], plain[i]) << "column " << i + 1;
            continue;
        }
        EXPECT_EQ(plain[i], found->second.first) << "column " << i + 1;
        EXPECT_EQ(ruled[i], found->second.second) << "column " << i + 1;
    }
}

TEST_F(cli_fixture, an_edited_item_keeps_its_edit_and_says_so) {
    // This first run only puts the item into the cache, so that there is a row to edit.
    cli_result r = copy(page("51"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Edited long ago (by the desktop program on the same data folder): the start's purge
    // spares the row, and adding the item again keeps the edit without asking the service.
    cache_query(work.path, "update cache set title='" + gbk("编辑过的标题") +
                               "', edited=1, atTime=1 where num_id='51'");
    // An update that matches no row raises no error, so this makes sure the edit really landed
    // before the command runs again.
    ASSERT_EQ(cache_query(work.path, "select edited from cache where num_id='51'"), "1");
    r = copy("--out pkg.csv " + page("51"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" 宝贝 51 已编辑过，保留修改，未重新加载\n"), std::string::npos) << r.out;
    // A loaded item logs its title; the absence of the service's title shows that the item was not
    // fetched again.
    EXPECT_EQ(r.out.find(" 命令行宝贝\n"), std::string::npos) << r.out;
    const std::vector<std::string> fields = item_fields(work.file("pkg.csv"));
    ASSERT_EQ(fields.size(), 60u);
    // The edit was stored as GBK and item_fields returns UTF-8, so this also covers the conversion
    // on the way into the package.
    EXPECT_EQ(fields[0], "\"编辑过的标题\"");
}

TEST_F(cli_fixture, rule_options_go_over_the_settings_file) {
    catalogue.write("items/61.json", sku_item_json("61", "连衣裙"));
    // Appends to the settings that SetUp wrote, so the service address stays. The stream is a
    // temporary and closes at the end of the statement, before the command reads the file.
    std::ofstream(work.file("baobei.conf"), std::ios::app)
        << "price_factor = 2\ntitle_suffix = \" 包邮\"\ntitle_replace = \"裙=衫\"\n";
    cli_result r = copy("--price-factor 1.5 --out pkg.csv " + page("61"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> fields = item_fields(work.file("pkg.csv"));
    ASSERT_EQ(fields.size(), 60u);
    // The title has no option of its own in this run, so the file's replacement and suffix both
    // apply.
    EXPECT_EQ(fields[0], "\"连衣衫 包邮\"");
    // The option's factor takes the place of the file's and is not multiplied with it: 100.00 ×
    // 1.5 = 150.00, where both together would give 300.00.
    EXPECT_EQ(fields[7], "150.00");

    r = copy("--title-replace 连衣=长 --keep-thumbnails --out pkg.csv " + page("61"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    fields = item_fields(work.file("pkg.csv"));
    ASSERT_EQ(fields.size(), 60u);
    EXPECT_EQ(fields[0], "\"长裙 包邮\"");  // the option's replacements instead of the file's
    // No price option this time, so the file's factor of 2 is back: the option of the earlier run
    // left no trace.
    EXPECT_EQ(fields[7], "200.00");
    EXPECT_NE(r.out.find("; 图片 按原地址\n"), std::string::npos) << r.out;
}

TEST_F(cli_fixture, refused_rule_options_name_the_value) {
    const refusal_case cases[] = {
        {"factor 0", "--price-factor 0", 2, "copy: --price-factor 0: 价格倍数不能为 0"},
        {"factor text", "--price-factor abc", 2, "价格倍数必须是数字"},
        {"amount text", "--price-add 5yuan", 2, "加价必须是数字"},
        {"rounding", "--price-round 5", 2, "取整方式必须是 none、0.1、1 或 .9"},
        {"stock", "--stock -1", 2, "库存必须是 0 到 999999 之间的整数"},
        {"empty stock", "--stock ''", 2, "库存必须是 0 到 999999 之间的整数"},
        {"replacement", "--title-replace 包邮", 2, "标题替换要写成 旧文字=新文字"},
        {"no GBK form", "--title-prefix 新款😀", 2, "\"😀\" 无法用 GBK 表示"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is a good one and would load, so a refusal can only come from the rule
        // option.
        cli_result r = copy(c.arguments + " --out x.csv " + page("51"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Empty standard output shows that the options are checked before the command starts any
        // work: not even a log line came out.
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(work.file("x.csv")));
}

// The command started without waiting for it; its process id (the shell execs the program).
pid_t start_copy(const temp_dir& work, const std::string& arguments) {
    // `exec` makes the program take over the shell's process, so the id returned is that of the
    // program. Without it a SIGKILL could end the shell alone and leave the export running. The
    // output goes to files because the test does not read from the process while it runs.
    const std::string command = "cd '" + work.path + "' && BAOBEI_SETTINGS='" +
                                work.file("baobei.conf") + "' BAOBEI_DATA_DIR='" + work.path +
                                "' exec '" + BAOBEI_BINARY_DIR + "/baobei-cli' copy " + arguments +
                                " >out.txt 2>err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only if the shell could not be started. _exit leaves without running the exit
        // handlers and flushing the buffers that the child copied from the test program.
        _exit(127);
    }
    // The caller has to check for a failed fork and to wait for the process.
    return pid;
}

// Killed in the middle of an export into an earlier package, the command leaves each file of
// that package as it was or replaced whole: never cut to nothing or to a part.
TEST_F(cli_fixture, killed_while_exporting_into_an_earlier_package_cuts_no_file) {
    scripted_server slow;
    const std::string hanging = slow.base() + "/hang.jpg";
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    slow.add(trickled(head + "\xFF\xD8" + std::string(99998, 'h'), head.size() + 10, 100));
    std::filesystem::create_directories(catalogue.file("www/img"));
    std::map<std::string, std::string> served;  // address as the item names it → bytes
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        const std::string bytes = "\xFF\xD8 new " + std::string(name) + std::string(5000, 'n');
        catalogue.write(std::string("www/img/") + name, bytes);
        served[vendor.base + "/img/" + name] = bytes;
    }
    const auto item_with = [](const std::string& id, const std::vector<std::string>& urls) {
        std::string images;
        for (const std::string& url : urls)
            images += std::string(images.empty() ? "" : ",") + R"({"url":")" + url + R"("})";
        std::string json = plain_item_json(id, "宝贝" + id);
        return json.substr(0, json.size() - 3) + R"(,"item_imgs":{"item_img":[)" + images + "]}}}}";
    };
    catalogue.write("items/51.json",
                    item_with("51", {"{{base}}/img/a.jpg", "{{base}}/img/b.jpg", hanging}));
    catalogue.write("items/53.json", item_with("53", {"{{base}}/img/c.jpg"}));

    // The earlier package: its list and a picture under each name this export stores.
    std::map<std::string, std::string> earlier = {{work.file("pkg.csv"), "an earlier package"}};
    const auto tbi = [&](const std::string& address) {
        return work.file("pkg/" + md5_lower(address + "---abc") + ".tbi");
    };
    std::filesystem::create_directories(work.file("pkg"));
    for (const std::string& address : {vendor.base + "/img/a.jpg", vendor.base + "/img/b.jpg",
                                       hanging, vendor.base + "/img/c.jpg"})
        earlier[tbi(address)] = "\xFF\xD8 earlier picture of " + address;
    for (const auto& [path, bytes] : earlier) put_file_bytes(path, bytes);

    const pid_t pid = start_copy(work, "--out pkg.csv " + page("51") + " " + page("53"));
    ASSERT_GT(pid, 0);
    // Killed once the first two pictures are in place and the third is coming in.
    const bool reached = wait_until(
        [&] {
            if (!slow.requests().size()) return false;
            for (const char* name : {"a.jpg", "b.jpg"})
                if (file_bytes(tbi(vendor.base + "/img/" + name)) !=
                    served[vendor.base + "/img/" + name])
                    return false;
            for (const auto& entry : std::filesystem::directory_iterator(work.file("pkg")))
                if (entry.path().string().rfind(tbi(hanging) + ".part-", 0) == 0) return true;
            return file_bytes(tbi(hanging)) != earlier[tbi(hanging)];
        },
        "two pictures in place and the third coming in");
    kill(pid, SIGKILL);
    (void)wait_child(pid, "the killed command to end", TEST_WAIT_MS);
    ASSERT_TRUE(reached) << file_bytes(work.file("out.txt")) << file_bytes(work.file("err.txt"));

    for (const auto& [path, bytes] : earlier) {
        SCOPED_TRACE(path);
        const std::string now = file_bytes(path);
        const bool whole_new = [&] {
            for (const auto& [address, fresh] : served)
                if (path == tbi(address) && now == fresh) return true;
            return false;
        }();
        EXPECT_TRUE(now == bytes || whole_new) << now.size() << " bytes";
    }
    EXPECT_EQ(file_bytes(tbi(hanging)), earlier[tbi(hanging)]);
}

// An item record whose main pictures are `pictures` (addresses), in order.
std::string item_with_pictures(const std::string& id, const std::vector<std::string>& pictures) {
    std::string images;
    for (const std::string& address : pictures)
        images += std::string(images.empty() ? "" : ",") + R"({"url":")" + address + R"("})";
    std::string record = plain_item_json(id, "宝贝" + id);
    // Inserted before the three closing braces of the record. With no addresses the item gets an
    // empty picture list, which item 73 below makes use of.
    record.insert(record.size() - 3, R"(,"item_imgs":{"item_img":[)" + images + "]}");
    return record;
}

// An image host that has gone away: every connect to it is refused.
struct dead_host_fixture : cli_fixture {
    closed_port dead;

    // `count` pictures of the dead host, named from `first`.
    std::vector<std::string> dead_pictures(int first, int count) const {
        std::vector<std::string> pictures;
        // dead_pictures(11, 10) gives d11.jpg to d20.jpg. Items that take separate ranges share no
        // address, so each picture counts as a loss of its own.
        for (int i = first; i < first + count; i++)
            pictures.push_back(dead.base() + "/img/d" + std::to_string(i) + ".jpg");
        return pictures;
    }
    std::string good_picture() const { return vendor.base + "/img/main.gif"; }
    void item(const std::string& id, const std::vector<std::string>& pictures) {
        catalogue.write("items/" + id + ".json", item_with_pictures(id, pictures));
    }
    std::string pages(std::initializer_list<const char*> ids) {
        // Every address gets a space in front, so the result can be appended directly to the
        // options.
        std::string list;
        for (const char* id : ids) list += " " + page(id);
        return list;
    }
};

TEST_F(dead_host_fixture, items_without_a_main_picture_are_counted_and_named) {
    // Port 0 would mean that no closed port was found, and the dead addresses would be of no use.
    ASSERT_NE(dead.port, 0);
    item("71", dead_pictures(1, 2));
    item("72", {good_picture()});
    item("73", {});
    cli_result r = copy("--out pkg.csv" + pages({"71", "72", "73"}));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    // Item 71 lost both its pictures and 73 never had one; the two count alike. All three are
    // written, yet the status is 3 because the package is not complete.
    EXPECT_EQ(last_line(r.out), "数据包: 3 个宝贝已写入, 0 个未写入, 2 个缺少主图");
    EXPECT_NE(
        r.out.find(" 缺少主图：第 1/3 个宝贝 71 (宝贝71) 没有主图，淘宝不能发布没有主图的宝贝。\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" 缺少主图：第 3/3 个宝贝 73 (宝贝73) 没有主图"), std::string::npos);
    EXPECT_EQ(count_of(r.out, "缺少主图："), 2u);
    EXPECT_NE(r.err.find("完成: 淘宝数据包(CSV)已生成。\n\n其中 2 个宝贝缺少主图，"),
              std::string::npos)
        << r.err;
    // Two lost pictures are far below the run of 20 that brings up the question about the dead
    // host.
    EXPECT_EQ(r.err.find("连续"), std::string::npos);
    // The first line belongs to item 71: an item without its main picture still has all its
    // columns.
    EXPECT_EQ(item_fields(work.file("pkg.csv")).size(), 60u);
}

TEST_F(dead_host_fixture, twenty_lost_pictures_in_a_row_stop_and_write_the_finished_items) {
    ASSERT_NE(dead.port, 0);
    item("81", {good_picture()});
    item("82", dead_pictures(1, 10));
    // 10 + 10 losses reach the limit just as item 83 has no picture left, the case where the stop
    // could come too late to hold the item back.
    item("83", dead_pictures(11, 10));  // the 20th lost picture is this item's last
    item("84", {good_picture()});
    const std::string items = pages({"81", "82", "83", "84"});

    cli_result stopped = copy("--out pkg.csv" + items);  // stop is the default
    EXPECT_EQ(stopped.status, 3) << stopped.out << stopped.err;
    // Written are 81 and 82, the items finished before the stop. 83 was being worked on and 84 not
    // begun, so both are left out, and of the written ones only 82 lacks a main picture.
    EXPECT_EQ(last_line(stopped.out), "数据包: 2 个宝贝已写入, 2 个未写入, 1 个缺少主图");
    EXPECT_NE(stopped.out.find(" 连续 20 张图片因无法连接图片服务器而下载失败。\n"),
              std::string::npos);
    EXPECT_NE(stopped.err.find("确认: 连续 20 张图片因无法连接图片服务器而下载失败。\n\n"
                               "当前的宝贝下载任务即将停止..."),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("-> yes\n"), std::string::npos);
    EXPECT_NE(stopped.err.find("提示: 任务已中止，淘宝数据包(CSV)已生成。"), std::string::npos);
    // Items 81 and 84 each have a single picture, so a second line of this kind would belong to
    // 84. First and last match being the same place means there is none.
    EXPECT_EQ(stopped.out.find("个宝贝 宝贝主图 1/1\n"), stopped.out.rfind("个宝贝 宝贝主图 1/1\n"))
        << "the item after the stop was not reached";
    EXPECT_EQ(stopped.out.find("第 3/4 个宝贝 下载完成"), std::string::npos);

    cli_result went_on = copy("--on-dead-host continue --out all.csv" + items);
    EXPECT_EQ(went_on.status, 3) << went_on.out << went_on.err;
    // Going on writes all four items, and now 83 is counted as lacking its picture along with 82.
    // The gaps keep the status at 3.
    EXPECT_EQ(last_line(went_on.out), "数据包: 4 个宝贝已写入, 0 个未写入, 2 个缺少主图");
    // In this question "cancel" turns down the stop, so the export carries on; "yes" in the run
    // above accepted it.
    EXPECT_NE(went_on.err.find("-> cancel\n"), std::string::npos) << went_on.err;
    EXPECT_NE(went_on.out.find("第 4/4 个宝贝 下载完成！"), std::string::npos);
    EXPECT_NE(went_on.err.find("完成: 淘宝数据包(CSV)已生成。"), std::string::npos);
}

TEST_F(dead_host_fixture, a_picture_stored_between_lost_ones_starts_the_count_again) {
    ASSERT_NE(dead.port, 0);
    // One loss short of the limit on each side of a good picture: twice the limit less two in all,
    // but never the limit in a row.
    item("91", dead_pictures(1, DEAD_HOST_FAILURES - 1));
    item("92", {good_picture()});
    // Numbered from 100 so that no address repeats one of item 91.
    item("93", dead_pictures(100, DEAD_HOST_FAILURES - 1));
    cli_result r = copy("--out pkg.csv" + pages({"91", "92", "93"}));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.err.find("连续"), std::string::npos) << r.err;
    // The two items still count as lacking a main picture; only the run of failures was broken by
    // item 92.
    EXPECT_EQ(last_line(r.out), "数据包: 3 个宝贝已写入, 0 个未写入, 2 个缺少主图");
}

}  // namespace
