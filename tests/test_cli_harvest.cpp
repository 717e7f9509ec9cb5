// baobei-cli harvest and copy --category as black boxes: the program run against the reference
// vendor service with a shop catalogue, a settings file and a data folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_run.h"
#include "support/shop_catalogue.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

// What a harvest of the category cat-1 prints.
const char* const CAT_1_RESULT =
    "http://item.taobao.com/item.htm?id=51\n"
    "http://item.taobao.com/item.htm?id=52\n"
    "共 2 个宝贝\n";

// Gives each test a service that serves the catalogue folder and a work folder the command runs
// in. GoogleTest builds a new fixture for every test, so a test may rewrite the settings or delete
// catalogue files without touching another. The service looks files up when they are asked for:
// changes made after SetUp show in the next run, which the tests of the rules rely on.
struct harvest_cli_fixture : ::testing::Test {
    temp_dir work;  // current folder of the command, settings file, data folder
    temp_dir catalogue;
    vendor_service vendor;

    void SetUp() override {
        std::filesystem::create_directories(catalogue.file("items"));
        write_shop_basics(catalogue);
        // Item 51 stands twice in the list, yet CAT_1_RESULT names it once and counts 2:
        // duplicates are dropped and the order of first sight is kept.
        write_shop_page(catalogue, "cat-1.htm", 1, market_page({"51", "52", "51"}, 1, 1));
        write_shop_page(catalogue, "category-2.htm", 1, mall_page({"61"}, 1, 1));
        write_shop_page(catalogue, "cat-0.htm", 1, market_page({}, 1, -1));
        // Claims 2 pages while only page 1 is written, so the harvest fails after one page was
        // read.
        write_shop_page(catalogue, "cat-broken.htm", 1, market_page({"71"}, 1, 2));
        write_shop_page(catalogue, "scripted.htm", 1, scripted_list_page({"81", "82"}, 1, 2));
        write_shop_page(catalogue, "scripted.htm", 2, scripted_list_page({"83"}, 2, 2));
        // The list with item 91 is there, but the script leaves for the login page at once, so the
        // browser path ends up on /login.html instead of on the list.
        write_shop_page(
            catalogue, "members.htm", 1,
            market_page({"91"}, 1, 1, "<script>location.replace('/login.html?back=x');</script>"));
        // A list that never shows its end: the page info without the element that ends the list.
        write_shop_page(catalogue, "endless.htm", 1,
                        "<html><body><div id=\"J_ShopSearchResult\"><div class=\"item\" "
                        "data-id=\"92\"></div><span class=\"page-info\">1/1</span></div>"
                        "</body></html>");
        // The same list, changed by its script as fast as it can (message ports, which a hidden
        // page does not slow down as it does timers), or loaded again and again.
        write_shop_page(catalogue, "changing.htm", 1,
                        "<html><body><div id=\"J_ShopSearchResult\"><div class=\"item\" "
                        "data-id=\"92\"></div><span class=\"page-info\">1/1</span><b>0</b>"
                        "</div><script>var t = document.querySelector('b').firstChild, n = 0;"
                        "var c = new MessageChannel(); c.port1.onmessage = function () {"
                        " t.data = String(++n); c.port2.postMessage(0); };"
                        "c.port2.postMessage(0);</script></body></html>");
        write_shop_page(catalogue, "reloading.htm", 1,
                        "<html><head><meta http-equiv=\"refresh\" content=\"0\"></head><body>"
                        "<div id=\"J_ShopSearchResult\"><div class=\"item\" data-id=\"92\">"
                        "</div><span class=\"page-info\">1/1</span></div></body></html>");
        std::filesystem::create_directories(catalogue.file("www/img"));
        catalogue.write("www/img/main.gif", small_picture_bytes());
        catalogue.write("items/51.json", plain_item_json("51", "分类宝贝一", "main.gif"));
        catalogue.write("items/52.json", plain_item_json("52", "分类宝贝二", "main.gif"));
        // The settings below need the address in vendor.base, so the service is started first and
        // they are written last.
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        const std::string& base = vendor.base;
        work.write("baobei.conf", service_settings(base) + "harvest_rules_address = " + base +
                                      "/rules?v=%0.1f&code=%s&account=%s\n" +
                                      "REDIRECT_PAGE = " + base + "/r.asp\n");
    }
    std::string shop(const std::string& rest) const { return vendor.base + "/shop/" + rest; }
    cli_result run(const std::string& arguments) { return run_baobei_cli(work, arguments); }
};

TEST_F(harvest_cli_fixture, prints_the_item_addresses_and_the_count) {
    cli_result r = run("harvest '" + shop("cat-1.htm?spm=1") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CAT_1_RESULT);
    // Progress goes to standard error, so standard output holds nothing but the addresses and the
    // count and can be handed on to another program.
    EXPECT_NE(r.err.find("批量获取宝贝地址...\n共 1 页。\n正在读取第 1 页...\n"), std::string::npos)
        << r.err;

    cli_result mall = run("harvest '" + shop("category-2.htm?shop=x.tmall.com") + "'");
    EXPECT_EQ(mall.status, 0) << mall.err;
    EXPECT_EQ(mall.out, "http://detail.tmall.com/item.htm?id=61\n共 1 个宝贝\n");
}

// With no vendor service at all: no startup exchange, the rules from a file. Only the shop's
// pages are asked for.
TEST_F(harvest_cli_fixture, without_a_vendor_the_rules_come_from_a_file) {
    const std::string rules = work.write("my rules.txt", test_rules_text());
    // Replaces the settings from SetUp as a whole, so no address of the service is left in them.
    // The rules path holds a space and has to be taken to the end of the line.
    work.write("baobei.conf", "STARTUP_URL_TEMPLATE =\nharvest_rules_address = " + rules + "\n");
    std::filesystem::remove(catalogue.file("rules.txt"));
    std::filesystem::remove(catalogue.file("startup.txt"));
    cli_result r = run("harvest '" + shop("cat-1.htm?spm=1") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, CAT_1_RESULT);
    EXPECT_NE(r.err.find("未设置 STARTUP_URL_TEMPLATE：不做启动检查，数据包保留全部属性"),
              std::string::npos)
        << r.err;
}

// One command line with the exit status and a text its standard error must contain. arguments is a
// std::string because the service's address is known only at run time, while err must point to
// text that outlives the table. other_err stays null where a single text will do.
struct failure_case {
    const char* name;
    std::string arguments;
    int status;
    const char* err;  // part of standard error
    // Or this part: where timing decides which of two failures comes first.
    const char* other_err = nullptr;
};

TEST_F(harvest_cli_fixture, failures_go_to_standard_error_only) {
    // Status 1 is a harvest that failed or was refused for its address; status 2 is a command line
    // with the wrong number of addresses, which gives the usage text. nothing.htm exists nowhere
    // in the catalogue.
    const failure_case cases[] = {
        {"no items", "harvest '" + shop("cat-0.htm?x=1") + "'", 1,
         "没有找到任何宝贝，如有疑问请联系我们的客服。\n\n如果你确认该分类下存在宝贝列表"},
        {"first page missing", "harvest '" + shop("nothing.htm?x=1") + "'", 1, "错误:\n"},
        {"page 2 of 2 missing", "harvest '" + shop("cat-broken.htm?x=1") + "'", 1,
         "正在读取第 2 页...\n错误:\n"},
        {"not a category address", "harvest 'https://item.taobao.com/item.htm?id=1'", 1,
         "请输入一个正确的宝贝分类地址"},
        {"no address", "harvest", 2, "usage:"},
        {"two addresses", "harvest '" + shop("cat-1.htm?a") + "' '" + shop("cat-1.htm?b") + "'", 2,
         "usage:"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        // This holds for the missing page 2 as well: page 1 has given item 71 by then, so
        // addresses are printed only once the whole harvest has succeeded.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(harvest_cli_fixture, a_failed_rules_request_ends_the_command) {
    std::filesystem::remove(catalogue.file("rules.txt"));
    cli_result r = run("harvest '" + shop("cat-1.htm?spm=1") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("错误: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("404"), std::string::npos) << r.err;
}

TEST_F(harvest_cli_fixture, rules_that_cannot_be_read_are_not_blamed_on_the_address) {
    // Fields are parted by ~, so c1 alone is one field. E9 A1 begins a three-byte UTF-8 character
    // and lacks its last byte. The literal with the NUL needs its length of 7, and the NUL is its
    // 4th byte. In the last row the third field, (\d+/(\d+), is 10 characters long and leaves its
    // first parenthesis open, which is noticed at its end, offset 10.
    const struct {
        const char* name;
        std::string rules;
        const char* reason;
    } cases[] = {
        {"empty", "", "回复是空的"},
        {"one field", "c1", "回复只有 1 个字段"},
        {"cut inside a character", test_rules_text() + "\xE9\xA1", "不是完整的 UTF-8 字符"},
        {"a NUL byte", std::string("c1~\0~p3", 7), "第 4 字节是空字节"},
        {"a pattern that does not compile", "c1~c2~(\\d+/(\\d+)~",
         "第 3 项 (page_count_pattern) 不是可用的正则表达式：missing closing parenthesis at "
         "offset 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue.write("rules.txt", c.rules);
        cli_result r = run("harvest '" + shop("cat-1.htm?spm=1") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("错误: 无法读取采集规则：")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The address is a good one in each row, so the message must not send the user looking for
        // a mistake there.
        EXPECT_EQ(r.err.find("请输入一个正确的宝贝分类地址"), std::string::npos) << r.err;
    }
}

// The browser path runs in baobei-browser-harvest, started in the command's place.
TEST_F(harvest_cli_fixture, the_browser_path_reads_pages_written_by_script_without_windows) {
    cli_result r = run("harvest --browser '" + shop("scripted.htm?spm=1") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "http://item.taobao.com/item.htm?id=81\n"
              "http://item.taobao.com/item.htm?id=82\n"
              "http://item.taobao.com/item.htm?id=83\n"
              "共 3 个宝贝\n");
    EXPECT_NE(
        r.err.find("批量获取宝贝地址...\n共 2 页。\n正在读取第 1 页...\n正在读取第 2 页...\n"),
        std::string::npos)
        << r.err;
    // The direct path sees no list in the same page.
    cli_result direct = run("harvest '" + shop("scripted.htm?spm=1") + "'");
    EXPECT_EQ(direct.status, 1);
}

TEST_F(harvest_cli_fixture, where_the_user_must_act_the_browser_path_fails_naming_the_page) {
    // changing.htm serves two rows: with an idle time of 300 ms the browser path gives up although
    // the text changes all the time, so such changes do not count as progress; with a deadline of
    // 500 ms the deadline ends it. endless.htm lacks only the element that ends the list, and
    // waiting for it runs into the idle time.
    const failure_case cases[] = {
        {"a login page", "harvest --browser '" + shop("members.htm?x=1") + "'", 1,
         "需要用户在浏览器窗口中操作的网页: "},
        {"an empty list", "harvest --browser '" + shop("cat-0.htm?x=1") + "'", 1,
         "共 -1 页。\n正在读取第 1 页...\n共 0 个宝贝\n"},
        {"a list that never ends",
         "harvest --browser --idle-timeout-ms 300 '" + shop("endless.htm?x=1") + "'", 1,
         "毫秒内没有新的进展，已停止: "},
        {"a list that keeps changing",
         "harvest --browser --idle-timeout-ms 300 '" + shop("changing.htm?x=1") + "'", 1,
         "毫秒内没有新的进展，已停止: "},
        {"a harvest past its deadline",
         "harvest --browser --deadline-ms 500 '" + shop("changing.htm?x=1") + "'", 1,
         "错误:\n采集宝贝分类用时超过 500 毫秒，已停止。\n"},
        // A read that lands between two loads finds no list and takes the page for one the
        // user must act on; on a quiet machine the idle time or the load count comes first.
        {"a page that reloads itself",
         "harvest --browser --idle-timeout-ms 1000 '" + shop("reloading.htm?x=1") + "'", 1,
         "，已停止: ", "需要用户在浏览器窗口中操作的网页: "},
        {"not a category address", "harvest --browser 'https://item.taobao.com/item.htm?id=1'", 1,
         "请输入一个正确的宝贝分类地址"},
        {"no address", "harvest --browser", 2, "usage:"},
        {"a bad time-out", "harvest --browser --idle-timeout-ms x '" + shop("cat-1.htm?x=1") + "'",
         2, "usage:"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        cli_result r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.find(c.err) != std::string::npos ||
                    (c.other_err && r.err.find(c.other_err) != std::string::npos))
            << r.err;
    }
    // Run once more outside the table, since the expected text holds vendor.base, which is built
    // at run time, and err is a plain pointer. The page named must be the one the script went to,
    // not the members.htm that was asked for.
    cli_result login = run("harvest --browser '" + shop("members.htm?x=1") + "'");
    EXPECT_NE(login.err.find(vendor.base + "/login.html?back=x\n"), std::string::npos) << login.err;
}

TEST_F(harvest_cli_fixture, copy_harvests_then_loads_and_exports) {
    // pkg.csv is relative and lands in the work folder, where the command runs. Items 51 and 52
    // have JSON files in the catalogue, so both harvested addresses can be loaded.
    cli_result r =
        run("copy --no-sku-images --out pkg.csv --category '" + shop("cat-1.htm?x=1") + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" 分类宝贝一\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 分类宝贝二\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("数据包: 2 个宝贝已写入, 0 个未写入"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));

    // An empty harvest ends the copy before loading begins, so the loading message must be missing
    // and the status is that of a failed harvest.
    cli_result refused = run("copy --category '" + shop("cat-0.htm?x=1") + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.find("加载宝贝"), std::string::npos);

    cli_result both = run("copy --category '" + shop("cat-1.htm?x=1") + "' " +
                          "'https://item.taobao.com/item.htm?id=51'");
    EXPECT_EQ(both.status, 2);
}

}  // namespace
