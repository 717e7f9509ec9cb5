// baobei-cli copy as a black box: the program run against the reference vendor service with a
// settings file and a data folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli/cli_frontend.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// An item record; `image` names a picture of the catalogue's www/img folder.
std::string item_json(const std::string& id, const std::string& title,
                      const std::string& image = "") {
    const std::string images =
        image.empty() ? ""
                      : R"(,"item_imgs":{"item_img":[{"url":"{{base}}/img/)" + image + R"("}]})";
    return R"({"item_get_response":{"item":{"num_iid":)" + id + R"(,"title":")" + title +
           R"(","cid":1,"location":{"state":"s","city":"c"},"price":"8.80","num":1,)"
           R"("valid_thru":7,"has_invoice":false,"has_warranty":false,"desc":"","props":"",)"
           R"("props_name":"","input_pids":"","input_str":"","property_alias":"")" +
           images + "}}}";
}

// The last line of a text.
std::string last_line(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

std::string page(const std::string& id) {
    return "https://item.taobao.com/item.htm?id=" + id;
}

struct cli_result {
    int status;
    std::string out, err;
};

struct cli_fixture : ::testing::Test {
    temp_dir work;  // current folder of the command, settings file, data folder
    temp_dir catalogue;
    vendor_service vendor;

    void SetUp() override {
        std::filesystem::create_directories(catalogue.file("items"));
        catalogue.write("startup.txt", "0^^");
        catalogue.write("items/51.json", item_json("51", "命令行宝贝"));
        catalogue.write("items/52.json", "<html>busy</html>");
        catalogue.write("items/53.json", item_json("53", "最后一个"));
        ASSERT_EQ(vendor.start(catalogue.path), 1);
        use_service(vendor.base);
    }
    void use_service(const std::string& base) {
        work.write("baobei.conf", "STARTUP_URL_TEMPLATE = " + base +
                                      "/startup?v=%0.1f&code=%s&account=%s\n" +
                                      "ITEM_DATA_URL_TEMPLATE = " + base +
                                      "/item?r=%d&code=%s&account=%s&id=%s&n=%d\n");
    }
    // Runs the command in the work folder; `prefix` (shell text) runs before it, and
    // `data_dir` is its BAOBEI_DATA_DIR.
    cli_result copy(const std::string& arguments, const std::string& prefix = "",
                    const std::string& data_dir = "") {
        std::string command = "cd '" + work.path + "' && " + prefix + " BAOBEI_SETTINGS='" +
                              work.file("baobei.conf") + "' BAOBEI_DATA_DIR='" +
                              (data_dir.empty() ? work.path : data_dir) + "' '" +
                              vendor_program_dir() + "/baobei-cli' copy " + arguments +
                              " >out.txt 2>err.txt";
        int raw = system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(work.file("out.txt")),
                read_text(work.file("err.txt"))};
    }
    static std::string vendor_program_dir() {
        std::string program = vendor_program();  // BINARY_DIR/service/baobei-vendor
        return program.substr(0, program.rfind("/service/"));
    }
};

TEST_F(cli_fixture, loads_the_addresses_of_the_arguments) {
    cli_result r = copy("'" + page("51") + "' 'x.tmall.com/item.htm?id=53&y=1 " + page("51") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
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

    cli_result skip = copy(ids);  // skip is the default
    EXPECT_EQ(skip.status, 0);
    EXPECT_NE(skip.out.find(" 最后一个\n"), std::string::npos);
    EXPECT_NE(skip.out.find("加载失败的宝贝地址:\nhttp://item.taobao.com/item.htm?id=52\n"),
              std::string::npos)
        << skip.out;
    EXPECT_NE(skip.err.find("-> no"), std::string::npos);

    cli_result retry = copy("--on-failure retry " + ids);
    EXPECT_EQ(retry.status, 0);
    EXPECT_EQ(count_of(retry.out, "错误: 无法解析宝贝的JSON数据"), size_t(CLI_RETRY_LIMIT + 1));
    EXPECT_NE(retry.out.find(" 最后一个\n"), std::string::npos);

    cli_result cancel = copy("--on-failure cancel " + ids);
    EXPECT_EQ(cancel.status, 1);
    EXPECT_NE(cancel.out.find(" 宝贝加载已中止!\n"), std::string::npos);
    EXPECT_EQ(cancel.out.find("最后一个"), std::string::npos);
}

TEST_F(cli_fixture, writes_the_package_at_a_path_relative_to_the_caller) {
    work.write("list.txt", page("51") + "\r\n" + page("53") + "\r\n");
    cli_result r = copy("--no-sku-images --out pkg.csv --from list.txt");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));
    EXPECT_TRUE(std::filesystem::is_directory(work.file("pkg")));
    EXPECT_EQ(last_line(r.out), "数据包: 2 个宝贝已写入, 0 个未写入");

    // Missing folders above the package are made; a relative data folder is the caller's.
    r = copy("--out new/deeper/pkg.csv " + page("51"), "", "data/here");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("new/deeper/pkg.csv")));
    EXPECT_TRUE(std::filesystem::exists(work.file("data/here/sql.db")));
}

TEST_F(cli_fixture, a_package_without_some_items_ends_with_its_own_status) {
    cli_result r = copy("--out pkg.csv " + page("51") + " " + page("52") + " " + page("53"));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(work.file("pkg.csv")));
    EXPECT_EQ(last_line(r.out), "数据包: 2 个宝贝已写入, 1 个未写入");

    r = copy("--on-failure cancel --out other.csv " + page("51") + " " + page("52"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(work.file("other.csv")));
    EXPECT_EQ(last_line(r.out), "数据包: 0 个宝贝已写入, 2 个未写入");
}

TEST_F(cli_fixture, a_full_disk_while_pictures_download_is_no_success) {
    // Pictures larger than the files the command may write: as on a full disk.
    std::filesystem::create_directories(catalogue.file("www/img"));
    catalogue.write("www/img/large.bmp", std::string(300000, 'p'));
    catalogue.write("items/51.json", item_json("51", "命令行宝贝", "large.bmp"));
    catalogue.write("items/53.json", item_json("53", "最后一个", "large.bmp"));
    const std::string older = "an older package";
    work.write("pkg.csv", older);

    cli_result r = copy("--out pkg.csv " + page("51") + " " + page("53"),
                        "trap '' XFSZ; ulimit -f 200;");  // 200 blocks of 512 bytes

    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("错误:"), std::string::npos) << r.err;
    EXPECT_EQ(last_line(r.out), "数据包: 0 个宝贝已写入, 2 个未写入") << r.out;
}

struct refusal_case {
    const char* name;
    std::string arguments;
    int status;
    const char* err;  // part of standard error
};

TEST_F(cli_fixture, refused_commands_end_with_a_status) {
    const refusal_case cases[] = {
        {"no addresses", "", 2, "usage:"},
        {"both arguments and a file", "--from list.txt " + page("51"), 2, "usage:"},
        {"unknown failure answer", "--on-failure maybe " + page("51"), 2, "usage:"},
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

    use_service("http://127.0.0.1:1");
    cli_result unreachable = copy(page("51"));
    EXPECT_EQ(unreachable.status, 255);
    EXPECT_NE(unreachable.err.find("无法获取类目属性等信息，请重试！"), std::string::npos);
}

}  // namespace
