// The data package file: exact head, the column forms of an item line, the options, the custom
// property text and the writer's failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "common/settings.h"
#include "common/shared_state.h"
#include "model/export_rules.h"
#include "package/custom_property.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/package_sources.h"
#include "store/store.h"
#include "support/bounded_wait.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/step_probe.h"
#include "support/temp_dir.h"
#include "util/containers.h"

namespace {

// The sixty tab-separated column names fix the index of every field: title is field 0, description
// 20, skuProps 30 and input_custom_cpv 59. The tests below address fields by these numbers, so
// adding or moving a column means renumbering them, full_item_fields and the checks for 60.
const char* const head_keys =
    "title\tcid\tseller_cids\tstuff_status\tlocation_state\tlocation_city\titem_type\tprice\t"
    "auction_increment\tnum\tvalid_thru\tfreight_payer\tpost_fee\tems_fee\texpress_fee\t"
    "has_invoice\thas_warranty\tapprove_status\thas_showcase\tlist_time\tdescription\tcateProps\t"
    "postage_id\thas_discount\tmodified\tupload_fail_msg\tpicture_status\tauction_point\tpicture\t"
    "video\tskuProps\tinputPids\tinputValues\touter_id\tpropAlias\tauto_fill\tnum_id\tlocal_cid\t"
    "navigation_type\tuser_name\tsyncStatus\tis_lighting_consigment\tis_xinpin\tfoodparame\t"
    "features\tbuyareatype\tglobal_stock_type\tglobal_stock_country\tsub_stock_type\titem_size\t"
    "item_weight\tsell_promise\tcustom_design_flag\twireless_desc\tbarcode\tsku_barcode\t"
    "newprepay\tsubtitle\tcpv_memo\tinput_custom_cpv";
// One caption per key, in the same order, so both head lines have sixty fields. A caption changed
// here also changes the byte counts that the test of the empty package expects.
const char* const head_captions =
    "宝贝名称\t宝贝类目\t店铺类目\t新旧程度\t省\t城市\t出售方式\t宝贝价格\t加价幅度\t宝贝数量\t"
    "有效期\t运费承担\t平邮\tEMS\t快递\t发票\t保修\t放入仓库\t橱窗推荐\t开始时间\t宝贝描述\t"
    "宝贝属性\t邮费模版ID\t会员打折\t修改时间\t上传状态\t图片状态\t返点比例\t新图片\t视频\t"
    "销售属性组合\t用户输入ID串\t用户输入名-值对\t商家编码\t销售属性别名\t代充类型\t数字ID\t"
    "本地ID\t宝贝分类\t用户名称\t宝贝状态\t闪电发货\t新品\t食品专项\t尺码库\t采购地\t库存类型\t"
    "国家地区\t库存计数\t物流体积\t物流重量\t退换货承诺\t定制工具\t无线详情\t商品条形码\t"
    "sku 条形码\t7天退货\t宝贝卖点\t属性值备注\t自定义属性值";

// The head is three lines, each ended by a bare LF: the version, the keys and the captions. It is
// UTF-8 here, so a test has to convert the file's bytes before comparing.
std::string expected_head() {
    return std::string("version 1.00\n") + head_keys + "\n" + head_captions + "\n";
}

// A filter list for the duration of a test.
struct filter_scope {
    // Stays null when `present` is false, which stands for having no filter list at all and is not
    // the same as an empty list.
    ptr_array* list = nullptr;
    explicit filter_scope(std::initializer_list<const char*> pids, bool present = true) {
        if (present) {
            list = ptr_array_new_default();
            for (const char* pid : pids) ptr_array_push(list, strdup(pid));
        }
        // The list is shared through a global, so the scope has to be set up before the export and
        // outlive it.
        property_filter_list = list;
    }
    // The global is cleared before the list is freed, so it never points to freed memory. It goes
    // back to null and not to an earlier list, so these scopes can't be nested.
    ~filter_scope() {
        property_filter_list = nullptr;
        if (list) ptr_array_free(list, 1);
    }
};

// An item with every exported column filled, quotes where the forms differ.
const cache_columns full_item = {
    {"num_id", "1001"},
    {"title", "Red \"Star\" 连衣裙"},
    {"cid", "50010850"},
    {"stuff_status", "new"},
    {"location_state", "浙江"},
    {"location_city", "杭\"州"},
    {"item_type", "fixed"},
    {"price", "99.00"},
    {"auction_increment", "5.00"},
    {"num", "100"},
    {"valid_thru", "7"},
    {"has_invoice", "true"},
    {"has_warranty", "false"},
    {"approve_status", "onsale"},
    {"has_showcase", "1"},
    {"cateProps", "20000:3223;1627207:28341"},
    {"props_name", "20000:3223:品牌:BrandX;1627207:28341:颜色分类:黑色"},
    {"skuProps", "99.00:10::1627207:28341"},
    {"inputPids", "20000,1234"},
    {"inputValues", "BrandX,Model 7"},
    {"propAlias", "1627207:28341:深\"黑"},
    {"auto_fill", "auto"},
    {"is_xinpin", "1"},
    {"foodparame", "f\"p"},
    {"features", "mysize_tp:-1"},
    {"item_size", "bulk:0.5"},
    {"item_weight", "1.5"},
    {"subtitle", "sub \"x\""},
    {"picture2", "abc:1:0:|;"},
    {"description2", "<p class=\"a\">d</p>"},
    {"wireless_desc2", "<img>\"w\"</img>"},
};

// What full_item gives, by column index. Some columns are quoted, with inner quotes doubled, and
// others are raw. Several don't follow the cache: auction_increment 5.00 comes out as "0.00",
// while has_showcase 1, is_xinpin 1 and num_id 1001 come out as 0. The last field is built from
// three columns: BrandX belongs to pid 20000 and is found in props_name under 3223, giving
// 20000:3223:BrandX; while Model 7 of pid 1234 has no entry there and gets -1001.
const std::vector<std::string> full_item_fields = {"\"Red \"\"Star\"\" 连衣裙\"",
                                                   "50010850",
                                                   "\"\"",
                                                   "new",
                                                   "\"浙江\"",
                                                   "\"杭\"\"州\"",
                                                   "fixed",
                                                   "99.00",
                                                   "\"0.00\"",
                                                   "100",
                                                   "7",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   "0",
                                                   "true",
                                                   "false",
                                                   "onsale",
                                                   "0",
                                                   "\"\"",
                                                   "\"<p class=\"\"a\"\">d</p>\"",
                                                   "\"20000:3223;1627207:28341\"",
                                                   "0",
                                                   "0",
                                                   "\"\"",
                                                   "\"200\"",
                                                   "\"\"",
                                                   "0",
                                                   "\"abc:1:0:|;\"",
                                                   "\"\"",
                                                   "\"99.00:10::1627207:28341\"",
                                                   "\"20000,1234\"",
                                                   "\"BrandX,Model 7\"",
                                                   "\"\"",
                                                   "\"1627207:28341:深\"\"黑\"",
                                                   "auto",
                                                   "0",
                                                   "0",
                                                   "2",
                                                   "",
                                                   "1",
                                                   "0",
                                                   "0",
                                                   "\"f\"\"p\"",
                                                   "mysize_tp:-1",
                                                   "0",
                                                   "-1",
                                                   "",
                                                   "2",
                                                   "bulk:0.5",
                                                   "1.5",
                                                   "0",
                                                   "",
                                                   "\"<img>\"\"w\"\"</img>\"",
                                                   "",
                                                   "",
                                                   "1",
                                                   "\"sub \"\"x\"\"\"",
                                                   "\"\"",
                                                   "\"20000:3223:BrandX;1234:-1001:Model 7;\""};

// Where an item of the writer's tests stands in its export: only done ones are written.
enum class item_export_state { idle, downloading, done };

// Each test puts rows into the cache with put(), names the items of the export with add(), and
// then writes the package. The two are independent: a row without a done entry is not exported,
// which the tests use to show that the state decides.
class package_writer_test : public ::testing::Test {
  protected:
    // Declared first and so destroyed last, after the store that was opened in this folder.
    temp_dir dir;
    recording_ports front;
    std::string package;
    store items;
    // The defaults have the properties and the wireless description switched on, as the test of
    // the column forms relies on them without setting anything.
    export_options options;  // the check boxes
    std::vector<std::pair<std::string, item_export_state>> listed;

    // A fatal failure here makes googletest skip the test body, so no test runs with a store that
    // didn't open.
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_EQ(items.open(dir.path.c_str()), 1);
        package = dir.file("p.csv");
    }
    void TearDown() override { items.close(); }
    // Columns left out of the list are NULL in the row. A second call with the same num_id adds
    // another row and doesn't replace the first. A failed ASSERT leaves only this helper, and the
    // test itself goes on.
    void put(const cache_columns& columns) {
        std::string error;
        ASSERT_EQ(put_cache_row(dir.path, columns, &error), 1) << error;
    }
    void add(const char* id, item_export_state state) { listed.emplace_back(id, state); }
    // Writes the package of the done items as an export hands them over.
    int write_data_package(const char* path, int* written = nullptr,
                           const export_rules* rules = nullptr) {
        // The ids keep the order of the add() calls. With no done item the list is empty, which
        // still makes a valid package of the head alone.
        std::vector<std::string> ids;
        for (const auto& [id, state] : listed)
            if (state == item_export_state::done) ids.push_back(id);
        // The result is 1 for a package in place and -1 for a failure that was shown in a box. A
        // refused item doesn't change the 1.
        return write_package_of(items, ids, path, front, options, rules, written);
    }
    // The lines of the written file after the head, in UTF-8 (the last, empty piece dropped).
    std::vector<std::string> item_lines() {
        // Skips the two bytes of the mark, splits at LF and drops the three head lines. It splits
        // at every LF, even one inside quotes, so it suits only items whose values hold no LF;
        // csv_records() is for the others. The checks are EXPECT because ASSERT can't be used in a
        // function that returns a value.
        std::string bytes = file_bytes(package);
        EXPECT_GE(bytes.size(), 2u);
        std::vector<std::string> lines = split_all(ucs2_to_utf8(bytes.substr(2)), '\n');
        // The file ends with LF, so the split leaves an empty last piece. Text there would mean
        // that the last line was not ended.
        EXPECT_EQ(lines.back(), "");
        lines.pop_back();
        EXPECT_GE(lines.size(), 3u);
        return std::vector<std::string>(lines.begin() + 3, lines.end());
    }
};

// Neither an idle nor a downloading item is written, even when it has a cache row as 1001 does,
// and the export still succeeds without a box.
TEST_F(package_writer_test, without_done_items_the_file_is_mark_and_head) {
    add("1001", item_export_state::idle);
    add("1002", item_export_state::downloading);
    put({{"num_id", "1001"}, {"title", "a"}});
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    const std::string bytes = file_bytes(package);
    // Two bytes of mark and 2022 bytes of text, which is 1011 characters of two bytes each. In GBK
    // the same head takes 1233 bytes, because its 222 Chinese characters need two bytes and the
    // rest one. Both sizes catch a changed head even if the expected text were changed along with
    // it.
    EXPECT_EQ(bytes.size(), 2024u);
    // The UTF-16 little-endian byte order mark.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(ucs2_to_utf8(bytes.substr(2)), expected_head());
    EXPECT_EQ(gbk(expected_head().c_str()).size(), 1233u);
    EXPECT_TRUE(front.boxes.empty());
}

TEST_F(package_writer_test, each_column_form_of_an_item_line) {
    // With "all" no pid is filtered out, so the custom property column holds both of full_item's
    // inputs.
    filter_scope filter({"all"});
    put(full_item);
    put({{"num_id", "1002"}, {"title", "bare"}});
    put({{"num_id", "1003"}, {"title", "interrupted"}});
    add("1001", item_export_state::done);
    add("1003", item_export_state::downloading);  // the item a stop interrupted: not exported
    add("1002", item_export_state::done);
    ASSERT_EQ(write_data_package(package.c_str()), 1);

    // Two lines for three cached rows. The loop tells them apart by title and not by position, so
    // the test doesn't depend on the order of the lines.
    std::vector<std::string> lines = item_lines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> full, bare;
    for (const std::string& line : lines) {
        std::vector<std::string> fields = split_all(line, '\t');
        ASSERT_EQ(fields.size(), 60u) << line;
        (fields[0] == "\"bare\"" ? bare : full) = fields;
    }
    for (size_t i = 0; i < 60; i++) EXPECT_EQ(full[i], full_item_fields[i]) << "column " << i + 1;
    // NULL cache values are written as empty text.
    EXPECT_EQ(bare[1], "");
    // An empty quoted column is still a pair of quotes, while an empty raw column such as cid
    // above has no characters at all.
    EXPECT_EQ(bare[4], "\"\"");
    EXPECT_EQ(bare[20], "\"\"");
    EXPECT_EQ(bare[59], "\"\"");
}

TEST_F(package_writer_test, unchecked_options_empty_properties_and_wireless) {
    filter_scope filter({"all"});
    put(full_item);
    add("1001", item_export_state::done);
    options.properties = false;     // 下载宝贝属性
    options.wireless_desc = false;  // 下载手机端宝贝描述
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    std::vector<std::string> lines = item_lines();
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> fields = split_all(lines[0], '\t');
    ASSERT_EQ(fields.size(), 60u);
    EXPECT_EQ(fields[21], "\"\"");
    EXPECT_EQ(fields[53], "\"\"");
    // The wireless option must not touch the ordinary description.
    EXPECT_EQ(fields[20], full_item_fields[20]);
}

// The description alone is as long as the limit, so with its quotes and the other fields the line
// must exceed it. One refused item doesn't fail the export: the result is still 1, the next item
// is written and the log names the refused one by its title.
TEST_F(package_writer_test, an_item_over_the_line_limit_is_refused_and_logged) {
    put({{"num_id", "1001"},
         {"title", "huge"},
         {"description2", std::string(PACKAGE_LINE_LIMIT, 'x')}});
    put({{"num_id", "1002"}, {"title", "small"}});
    add("1001", item_export_state::done);
    add("1002", item_export_state::done);
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    std::vector<std::string> lines = item_lines();
    ASSERT_EQ(lines.size(), 1u);
    // Seven characters are the five letters of the title and its two quotes.
    EXPECT_EQ(lines[0].substr(0, 7), "\"small\"");
    ASSERT_EQ(front.log_lines.size(), 1u);
    EXPECT_NE(utf8(front.log_lines[0]).find("huge @ "), std::string::npos);
}

// The fields of a package text after its head, read as the seller tool's CSV reader does: a
// field that begins with '"' runs to the '"' that is not doubled, and may hold TAB and LF.
std::vector<std::vector<std::string>> csv_records(const std::string& text) {
    // Reading starts inside the first field of the first record, so there is always a back() to
    // append to. For example, the text "a""b", a TAB, c and an LF gives one record with the fields
    // a"b and c.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        // Taken anew for each character, since adding a field or a record can move the strings and
        // leave an older reference dangling.
        std::string& field = records.back().back();
        if (quoted) {
            // Looks one character ahead: a doubled quote stands for one quote and both are
            // consumed, while a single one ends the quoted part.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                i++;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == '\t') {
            records.back().emplace_back();
        } else if (c == '\n') {
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    // The LF after the last item has already opened a new record with one empty field, which is no
    // item and is dropped.
    if (records.back().size() == 1 && records.back()[0].empty()) records.pop_back();
    return records;
}

TEST_F(package_writer_test, hostile_values_keep_sixty_fields_and_one_line_per_item) {
    filter_scope filter({"all"});
    // Ten bytes holding all that has a meaning in the format: TAB, CR, LF and the quote, one of
    // them at the very end, next to the closing quote. The cleaned forms replace byte for byte, so
    // they are ten characters long as well.
    const std::string bad = "a\tb\r\nc\"d\n\"";
    // The price, quantity, category and SKU columns refuse such values (their own test).
    cache_columns hostile = {
        {"num_id", "1001"}, {"cid", "1"}, {"price", "1.00"}, {"num", "1"}, {"skuProps", ""}};
    // Each value begins with the name of its column, so a value that lands in the wrong field
    // shows up in the comparison.
    for (const char* column :
         {"title",      "stuff_status", "location_state", "location_city",  "item_type",
          "valid_thru", "has_invoice",  "has_warranty",   "approve_status", "cateProps",
          "props_name", "inputPids",    "inputValues",    "propAlias",      "auto_fill",
          "foodparame", "features",     "item_size",      "item_weight",    "subtitle",
          "picture2",   "description2", "wireless_desc2"})
        hostile.emplace_back(column, std::string(column) + bad);
    put(hostile);
    put({{"num_id", "1002"}, {"title", "plain"}});
    add("1001", item_export_state::done);
    add("1002", item_export_state::done);
    ASSERT_EQ(write_data_package(package.c_str()), 1);

    // Read as CSV and not through item_lines(), because the quoted columns keep their LFs and one
    // item covers several physical lines.
    const std::vector<std::vector<std::string>> records =
        csv_records(ucs2_to_utf8(file_bytes(package).substr(2)));
    ASSERT_EQ(records.size(), 5u);  // version, keys, captions, two items
    // Starts after the head's three records, as the version line has a single field.
    for (size_t r = 3; r < records.size(); r++) EXPECT_EQ(records[r].size(), 60u) << r;
    const std::vector<std::string>& fields = records[3][0] == "plain" ? records[4] : records[3];
    EXPECT_EQ(fields[20], "description2" + bad);  // quoted columns keep the value whole
    EXPECT_EQ(fields[31], "inputPids" + bad);
    // but the one-line texts have spaces for TAB, CR and LF
    EXPECT_EQ(fields[0], "title" + std::string("a b  c\"d \""));
    EXPECT_EQ(fields[5], "location_city" + std::string("a b  c\"d \""));
    EXPECT_EQ(fields[44],
              "features" + std::string("a b  c d  "));  // raw: breaking bytes are spaces
    EXPECT_EQ(fields[50], "item_weight" + std::string("a b  c d  "));
}

TEST_F(package_writer_test, export_rules_change_only_the_columns_they_name) {
    filter_scope filter({"all"});
    // Two SKUs in place of one, so that the expected stock shows a sum and not just the value of
    // the rule.
    cache_columns item = full_item;
    for (auto& [name, value] : item)
        if (name == "skuProps") value = "99.00:10::1627207:28341;89.00:20::1627207:28342;";
    put(item);
    add("1001", item_export_state::done);
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    // The export without rules is the baseline for every column that the rules must leave alone.
    const std::vector<std::string> plain = split_all(item_lines().at(0), '\t');

    export_rules rules;
    // The factor counts in ten-thousandths, so 12000 multiplies by 1.2. 99.00 becomes 118.80 and
    // 89.00 becomes 106.80, and the rounding then makes them end in .90: 118.90 and 106.90.
    rules.price_factor = 12000;
    rules.rounding = price_rounding::ninety;
    // The texts of the rules are GBK, not the UTF-8 of this source, so they have to be converted
    // or they would not match the title.
    rules.title_replacements = {{gbk("连衣裙"), gbk("长裙")}};
    rules.title_prefix = gbk("【新】");
    rules.stock = 5;
    ASSERT_EQ(write_data_package(package.c_str(), nullptr, &rules), 1);
    const std::vector<std::string> ruled = split_all(item_lines().at(0), '\t');

    ASSERT_EQ(plain.size(), 60u);
    ASSERT_EQ(ruled.size(), 60u);
    // By column index: title, price, num and skuProps. The title has the word replaced and the
    // prefix in front, inside the quotes. Each SKU gets the stock of 5, and num is their sum, 2
    // times 5, or 10. The SKU prices follow the same factor and rounding as the item's price.
    const std::map<size_t, std::string> changed = {
        {0, "\"【新】Red \"\"Star\"\" 长裙\""},
        {7, "118.90"},
        {9, "10"},
        {30, "\"118.90:5::1627207:28341;106.90:5::1627207:28342;\""},
    };
    for (size_t i = 0; i < 60; i++) {
        auto found = changed.find(i);
        if (found == changed.end()) {
            EXPECT_EQ(ruled[i], plain[i]) << "column " << i + 1;
        } else {
            // Makes sure that the baseline differs from the expected value, since otherwise a rule
            // without effect would pass.
            EXPECT_NE(plain[i], found->second) << "column " << i + 1;
            EXPECT_EQ(ruled[i], found->second) << "column " << i + 1;
        }
    }
    EXPECT_EQ(plain[0], full_item_fields[0]);
    EXPECT_TRUE(front.log_lines.empty());
    // The cache keeps what the marketplace gave.
    EXPECT_EQ(utf8(cache_query(dir.path, "select price from cache where num_id='1001'")), "99.00");
}

TEST_F(package_writer_test, an_item_with_two_rows_is_exported_once_from_the_newer) {
    put({{"num_id", "1001"}, {"title", "older"}});
    put({{"num_id", "1001"}, {"title", "newer"}});
    add("1001", item_export_state::done);
    // Starts at a value that no count can have, so the check below also shows that the writer
    // filled it in.
    int written = -1;
    ASSERT_EQ(write_data_package(package.c_str(), &written), 1);
    EXPECT_EQ(written, 1);
    std::vector<std::string> lines = item_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 7), "\"newer\"");
}

// Files of the folder whose name begins with `prefix`.
std::vector<std::string> files_beginning(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // With start position 0, rfind can match only at the beginning of the name and doesn't
        // search the rest.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

TEST_F(package_writer_test, a_failed_write_keeps_the_older_package) {
    // 200000 characters are about 400000 bytes in the file, far over the limit of 65536 set below,
    // so the write has to fail partway.
    put({{"num_id", "1001"}, {"title", "big"}, {"description2", std::string(200000, 'x')}});
    add("1001", item_export_state::done);
    const std::string older = "the package of yesterday";
    put_file_bytes(package, older);

    // The block reports by its return value: 1 if the export didn't fail, 2 if the box was missing
    // or had another text, and 0 if all was as expected.
    const int child = with_file_size_limit(65536, [&] {
        if (write_data_package(package.c_str()) != -1) return 1;
        if (front.boxes.size() != 1 ||
            utf8(front.boxes[0].text) != "生成淘宝数据包失败：写入文件出错。")
            return 2;
        return 0;
    });

    EXPECT_EQ(child, 0);
    EXPECT_EQ(file_bytes(package), older);
    // A part file left beside the package with a name that begins the same way would be listed
    // here too.
    EXPECT_EQ(files_beginning(dir.path, "p.csv"), std::vector<std::string>{"p.csv"});
    // Written whole, the new package takes the older one's place.
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    EXPECT_EQ(item_lines().size(), 1u);
    EXPECT_EQ(files_beginning(dir.path, "p.csv"), std::vector<std::string>{"p.csv"});
}

// The package reaches the disk before it takes the old one's name: a failure at any step keeps
// the older package and leaves no part file.
TEST_F(package_writer_test, the_package_is_synced_before_it_replaces_the_older_one) {
    put({{"num_id", "1001"}, {"title", "t"}});
    add("1001", item_export_state::done);
    const std::string older = "the package of yesterday";
    // Each of the three steps fails in its own round, and the result must look the same from
    // outside: -1, one box with the same text, the old bytes and no second file.
    for (const replace_step step :
         {replace_step::write, replace_step::sync, replace_step::rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        // Package and boxes are reset in each round, so a failure in one doesn't carry over into
        // the next.
        put_file_bytes(package, older);
        front.boxes.clear();
        {
            // The probe lives only in this block, so the step fails for this one export and not
            // for the checks or the next round.
            step_probe failing(true, step);
            EXPECT_EQ(write_data_package(package.c_str()), -1);
        }
        ASSERT_EQ(front.boxes.size(), 1u);
        EXPECT_EQ(utf8(front.boxes[0].text), "生成淘宝数据包失败：写入文件出错。");
        EXPECT_EQ(file_bytes(package), older);
        EXPECT_EQ(files_beginning(dir.path, "p.csv"), std::vector<std::string>{"p.csv"});
    }
    step_probe recording;
    ASSERT_EQ(write_data_package(package.c_str()), 1);
    // The folder is synced last because a rename changes the folder's entry. Until that entry is
    // on disk, a power loss can bring the old name back although the new file's bytes were synced.
    EXPECT_EQ(recording.order(), "write sync rename sync_folder");
    EXPECT_EQ(item_lines().size(), 1u);
}

TEST_F(package_writer_test, failures_are_reported_with_their_box_text) {
    struct failure_case {
        const char* name;
        std::string path;
        std::string text;  // UTF-8
    };
    // The parent folder doesn't exist, so the file can't be opened and the box gives the path.
    const std::string missing = dir.file("no-such-folder/p.csv");
    // Here the file can be written, but a regular file can't be renamed over a directory, so the
    // failure comes at the last moment and has the text of a write error.
    const std::string folder = dir.file("folder.csv");  // a folder with a file in it
    std::filesystem::create_directories(folder + "/inside");
    const failure_case cases[] = {
        {"file cannot be created", missing, "fopen() error!\n\n" + missing},
        {"file cannot take the package's name", folder, "生成淘宝数据包失败：写入文件出错。"},
    };
    add("1001", item_export_state::done);
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        front.boxes.clear();
        EXPECT_EQ(write_data_package(c.path.c_str()), -1);
        ASSERT_EQ(front.boxes.size(), 1u);
        EXPECT_EQ(utf8(front.boxes[0].title), "错误");
        EXPECT_EQ(utf8(front.boxes[0].text), c.text);
        EXPECT_EQ(front.boxes[0].icon, box_icon::error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/inside"));
    // The dot at the end of the prefix leaves out the folder itself, so only a leftover with a
    // longer name would be found.
    EXPECT_TRUE(files_beginning(dir.path, "folder.csv.").empty());
    EXPECT_TRUE(files_beginning(dir.path, "q.csv").empty());
}

struct custom_case {
    const char* name;
    std::vector<const char*> filter;
    // Tells a null list from a list without pids, which the empty `filter` alone could not.
    bool filter_present;
    const char* props_name;
    const char* input_pids;
    const char* input_values;
    const char* expected;
    // The exact number of warnings, whether or not the piece behind a warning gets into the text.
    int warnings;
};

TEST(custom_property_text, cases) {
    // Groups of input_values are split at commas and paired with input_pids by position; within a
    // group, pieces are split at semicolons and every second one is skipped. So a;b;c for pid 1
    // uses a and c, and a takes 11 from the first matching entry although 12 matches too. In
    // "BrandX,Extra;skip;Third" with one pid, Extra and Third have no pid: each gives a warning
    // and is written with an empty one. A filter of pids drops such a piece from the text but
    // keeps its warning.
    const custom_case cases[] = {
        {"example with filter all",
         {"all"},
         true,
         "20000:3223:品牌:BrandX",
         "20000,1234",
         "BrandX,Model 7",
         "20000:3223:BrandX;1234:-1001:Model 7;",
         0},
        {"no filter list",
         {},
         false,
         "20000:3223:品牌:BrandX",
         "20000,1234",
         "BrandX,Model 7",
         "",
         0},
        {"filter names one pid",
         {"999", "1234"},
         true,
         "20000:3223:品牌:BrandX",
         "20000,1234",
         "BrandX,Model 7",
         "1234:-1001:Model 7;",
         0},
        {"pids empty", {"all"}, true, "1:2:n:v", "", "v", "", 0},
        {"values empty", {"all"}, true, "1:2:n:v", "1", "", "", 0},
        {"odd pieces skipped, first matching entry wins",
         {"all"},
         true,
         "1:5:n:x;1:11:n:a;1:12:n:a;1:13:n:c",
         "1",
         "a;b;c",
         "1:11:a;1:13:c;",
         0},
        {"more groups than pids",
         {"all"},
         true,
         "20000:3223:品牌:BrandX",
         "20000",
         "BrandX,Extra;skip;Third",
         "20000:3223:BrandX;:-1001:Extra;:-1001:Third;",
         2},
        {"group without pid under a pid filter",
         {"20000"},
         true,
         "20000:3223:品牌:BrandX",
         "20000",
         "BrandX,Extra",
         "20000:3223:BrandX;",
         1},
    };
    for (const custom_case& c : cases) {
        SCOPED_TRACE(c.name);
        ptr_array* list = nullptr;
        if (c.filter_present) {
            list = ptr_array_new_default();
            for (const char* pid : c.filter) ptr_array_push(list, strdup(pid));
        }
        std::vector<std::string> warnings;
        // The list is passed in directly and not through the global. Title and property names are
        // GBK, as the writer's texts are; the inputs are plain ASCII here and need no conversion.
        const std::string text =
            custom_property_text(gbk("标题").c_str(), gbk(c.props_name).c_str(), c.input_pids,
                                 c.input_values, list, &warnings);
        EXPECT_EQ(utf8(text), c.expected);
        EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings);
        // Only the first warning's text is compared. It quotes both input columns whole, so it is
        // the same whichever piece caused it.
        if (c.warnings > 0) {
            EXPECT_EQ(utf8(warnings[0]),
                      std::string("标题 @ [销售属性] - [自定义属性]不符合规范:*\r\ninputPids:") +
                          c.input_pids + "\r\ninputValues:" + c.input_values);
        }
        if (list) ptr_array_free(list, 1);
    }
}

}  // namespace
