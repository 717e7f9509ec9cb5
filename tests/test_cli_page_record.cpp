// `baobei-cli page-record FILE...` as a user runs it: one record line per item on standard
// output, one findings line per item (or a reason per file) on standard error, its statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "acquire/item_record.h"
#include "support/cli_run.h"
#include "support/export_fixture.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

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

// The demo's item pages and the answers of their data calls, saved as a browser saves them, with
// the service's address in them, so that their pictures download from it.
struct page_file_copy : ::testing::Test {
    temp_dir work;
    vendor_service demo;

    void SetUp() override {
        ASSERT_EQ(demo.start(demo_catalogue()), 1);
        save("tmall.html", "/item.htm?id=608112340102");
        save("tmall_desc.js", "/desc/608112340102.js");
        save("taobao.html", "/item.htm?id=608112340103");
        save("taobao_desc.js", "/desc/608112340103.js");
        save("getdetail.js", "/h5/mtop.taobao.detail.getdetail/6.0/608112340101.js");
        save("getdesc.js", "/h5/mtop.taobao.detail.getdesc/6.0/608112340101.js");
        save("phone.html", "/item.htm?id=608112340101");  // its data comes by its scripts
    }
    void save(const std::string& name, const std::string& path) {
        int status = 0;
        std::string body;
        ASSERT_EQ(raw_get(demo.port, path, &status, &body), 1) << path;
        ASSERT_EQ(status, 200) << path;
        work.write(name, body);
    }
    // Where the item of `title` begins in the package (its first field), npos when it is not
    // there.
    static size_t place_of(const std::string& package, const std::string& title) {
        return package.find("\n\"" + title + "\"\t");
    }
};

// Saved pages load like loaded items, with every other source in the order of the arguments,
// and make a package the seller tool's import takes.
TEST_F(page_file_copy, saved_pages_load_and_export_among_the_other_sources) {
    work.write("baobei.conf", service_settings(demo.base));
    const cli_result r =
        run_baobei_cli(work,
                       "copy --out out/shop.csv --page-file tmall.html --page-file tmall_desc.js "
                       "'http://item.taobao.com/item.htm?id=608112340104' --page-file getdetail.js "
                       "--page-file getdesc.js --page-file taobao.html --page-file taobao_desc.js");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("数据包: 4 个宝贝已写入, 0 个未写入"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("宝贝网页文件 tmall.html: 读到: 形式: 天猫电脑页面"), std::string::npos)
        << r.out;
    const std::string package = ucs2_to_utf8(file_bytes(work.file("out/shop.csv")));
    const size_t tmall = place_of(package, "法式复古碎花连衣裙女2024新款收腰显瘦桔梗长裙"),
                 vendor = place_of(package, "小白鞋女透气百搭板鞋真皮休闲运动鞋"),
                 phone = place_of(package, "纯棉短袖T恤男夏季宽松圆领半袖打底衫 新疆长绒棉"),
                 taobao = place_of(package, "90白鸭绒轻薄羽绒服男短款立领冬季保暖外套");
    ASSERT_NE(tmall, std::string::npos) << package;
    ASSERT_NE(taobao, std::string::npos) << package;
    EXPECT_LT(tmall, vendor);
    EXPECT_LT(vendor, phone);
    EXPECT_LT(phone, taobao);
    const cli_result check = run_baobei_cli(work, "check out/shop.csv");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("共 4 个宝贝, 0 个问题"), std::string::npos) << check.out;
}

// No vendor at all: no startup exchange, only the files. A file that gives no item is named in
// the log and the package lacks it.
TEST_F(page_file_copy, without_a_vendor_a_file_without_an_item_is_named_and_missing) {
    work.write("baobei.conf", "STARTUP_URL_TEMPLATE =\n");
    const cli_result r =
        run_baobei_cli(work,
                       "copy --out shop.csv --page-file tmall_desc.js --page-file phone.html "
                       "--page-file tmall.html --page-file tmall_desc.js");
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("宝贝网页文件 tmall_desc.js: 描述前面没有宝贝页面"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("宝贝网页文件 phone.html: 页面中没有宝贝数据"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("数据包: 1 个宝贝已写入, 2 个未写入"), std::string::npos) << r.out;

    const cli_result only_loaded = run_baobei_cli(work, "copy --page-file phone.html");
    EXPECT_EQ(only_loaded.status, 1) << only_loaded.out;
    const cli_result usage = run_baobei_cli(work, "copy --page-file");
    EXPECT_EQ(usage.status, 2);
}

}  // namespace
