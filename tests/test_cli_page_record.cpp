// `baobei-cli page-record FILE...` as a user runs it: one record line per item on standard
// output, one findings line per item (or a reason per file) on standard error, its statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string source_fixture(const std::string& name) {
    const std::string path = std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/pages/" + name;
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        fclose(f);
    }
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

struct page_record_cli : ::testing::Test {
    temp_dir work;

    void SetUp() override {
        for (const char* name : {"mobile_page.html", "tmall_pc.html", "tmall_desc.js",
                                 "getdetail.json", "getdesc.json", "no_data.html"})
            work.write(name, source_fixture(name));
    }
    // The item id of a record line, as the loader maps it; "" when it does not map.
    static std::string mapped_id(const std::string& line) {
        json_document document = decode_item_reply(line.data(), line.size());
        item_reply_class reply = classify_item_reply(document.get());
        item_record record;
        if (reply.kind != item_reply_kind::item || !map_item_record(reply.item, &record)) return "";
        return record.num_id;
    }
};

TEST_F(page_record_cli, one_record_line_per_item_with_its_descriptions) {
    const cli_result r = run_baobei_cli(
        work,
        "page-record mobile_page.html tmall_pc.html tmall_desc.js getdetail.json getdesc.json");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 3u) << r.out;
    EXPECT_EQ(mapped_id(out[0]), "700100200301");
    EXPECT_EQ(mapped_id(out[1]), "700100200304");
    EXPECT_EQ(mapped_id(out[2]), "700100200302");
    EXPECT_NE(out[1].find("\"desc\":\"<p>羊毛混纺"), std::string::npos);  // UTF-8, the GBK script's
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0].rfind("mobile_page.html: 宝贝 700100200301: 读到: ", 0), 0u) << err[0];
    EXPECT_NE(err[0].find("填入: desc=\"\", valid_thru=7"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("缺少: 描述 (desc)"), std::string::npos) << err[0];
    EXPECT_EQ(err[1].rfind("tmall_pc.html: 宝贝 700100200304: ", 0), 0u) << err[1];
    EXPECT_EQ(err[1].find("缺少: 描述 (desc)"), std::string::npos) << err[1];
    EXPECT_EQ(err[2].rfind("getdetail.json: 宝贝 700100200302: ", 0), 0u) << err[2];
    // No settings, no startup exchange, no cache.
    struct stat info;
    EXPECT_NE(stat(work.file("sql.db").c_str(), &info), 0);
}

TEST_F(page_record_cli, a_file_without_an_item_fails_the_command_and_is_named) {
    mkfifo(work.file("pipe.html").c_str(), 0600);
    const cli_result r = run_baobei_cli(work,
                                        "page-record getdesc.json no_data.html mobile_page.html "
                                        "missing.html pipe.html .");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;  // the good page still gives its item
    EXPECT_EQ(mapped_id(out[0]), "700100200301");
    const std::vector<std::string> err = lines_of(r.err);
    const std::vector<std::string> expected = {
        "getdesc.json: 描述前面没有宝贝页面",
        "no_data.html: 页面中没有宝贝数据",
        "missing.html: No such file or directory",
        "pipe.html: 不是普通文件",
        ".: 不是普通文件",
    };
    ASSERT_EQ(err.size(), expected.size() + 1) << r.err;
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(err[i], expected[i]);
    EXPECT_EQ(err.back().rfind("mobile_page.html: 宝贝 700100200301: ", 0), 0u);
}

TEST_F(page_record_cli, a_refused_item_names_its_file_and_reason) {
    std::string page = source_fixture("mobile_page.html");
    page.replace(page.find("\"quantity\": 7,"), 14, "\"quantity\": 1.5,");
    work.write("fraction.html", page);
    const cli_result r = run_baobei_cli(work, "page-record fraction.html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fraction.html: SKU 4100001 的库存不在 0 到 999999 之间，或不是整数: 1.5\n");

    const cli_result usage = run_baobei_cli(work, "page-record");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: baobei-cli page-record FILE"), std::string::npos);
}

}  // namespace
