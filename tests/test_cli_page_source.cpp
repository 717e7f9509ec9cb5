// baobei-cli copy --source page as a black box: no vendor service at all, each item's record
// read from its page by the offscreen browser program, against a copy of the demo catalogue
// served by the reference service; a login page or a security check ends the command with the
// page named.
#include <gtest/gtest.h>

#include <string>

#include "support/cli_run.h"
#include "support/page_catalogue.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

struct page_source_cli : ::testing::Test {
    temp_dir work;  // current folder, settings file and data folder (the browser profile)
    temp_dir catalogue;
    vendor_service vendor;

    void SetUp() override {
        write_page_catalogue(catalogue);
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        // No vendor: no startup exchange, no item-data service; the pages on the service's host.
        work.write("baobei.conf",
                   "STARTUP_URL_TEMPLATE =\n"
                   "ITEM_DATA_URL_TEMPLATE = http://127.0.0.1:1/item?r=%d&c=%s&a=%s&id=%s&n=%d\n"
                   "MARKET_ITEM_HOST = " +
                       vendor.base.substr(std::string("http://").size()) +
                       "\n"
                       "SECURITY_PAGE_PREFIX = " +
                       vendor.base + "/sec/\nPAGE_PACE_MS = 0\n");
    }
    static std::string item(const char* id) {
        return std::string("'https://item.taobao.com/item.htm?id=") + id + "'";
    }
    cli_result copy(const std::string& arguments) {
        return run_baobei_cli(work, "copy " + arguments);
    }
};

TEST_F(page_source_cli, the_three_forms_make_a_package_the_check_passes) {
    const cli_result r = copy("--source page --out shop.csv " + item(PAGE_PHONE) + " " +
                              item(PAGE_TMALL) + " " + item(PAGE_TAOBAO));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包: 3 个宝贝已写入, 0 个未写入"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("宝贝网页: 读到: 形式: 数据答复 (mtop.taobao.detail.getdetail)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("加载宝贝 " + vendor.base + "/item.htm?id=" + PAGE_TMALL),
              std::string::npos);
    const cli_result check = run_baobei_cli(work, "check shop.csv");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("共 3 个宝贝, 0 个问题"), std::string::npos) << check.out;

    // Within five minutes the cache answers, without the browser.
    const cli_result again = copy("--source page " + item(PAGE_PHONE));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("宝贝网页:"), std::string::npos) << again.out;
}

// Where the desktop program would bring the browser window up, the command ends: status 1, the
// page named on standard error; the items before it are loaded, none after it is asked for.
TEST_F(page_source_cli, a_login_page_or_a_security_check_ends_the_command) {
    struct stop_case {
        const char* id;
        std::string page;
    };
    const stop_case cases[] = {{PAGE_MEMBERS, vendor.base + "/login.html?back="},
                               {PAGE_CHECKED, vendor.base + "/sec/check.html?back="}};
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.id);
        const cli_result r =
            copy("--source page " + item(PAGE_PHONE_2) + " " + item(c.id) + " " + item(PAGE_TMALL));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("需要用户在浏览器窗口中操作的网页: " + c.page), std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("宝贝加载已中止!"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("id=" + std::string(PAGE_TMALL)), std::string::npos) << r.out;
    }
}

TEST_F(page_source_cli, the_source_option_is_checked) {
    const cli_result r = copy("--source web " + item(PAGE_PHONE));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--source vendor|page"), std::string::npos) << r.err;
}

}  // namespace
