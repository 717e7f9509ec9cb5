// The values an item line may carry: prices, quantities, SKU texts and category ids the seller
// tool cannot take refuse the item with a log line naming the field; titles, subtitles and
// locations stay on one line.
#include <gtest/gtest.h>

#include <string>

#include "common/shared_state.h"
#include "model/export_options.h"
#include "model/item_values.h"
#include "model/line_check.h"
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/gbk.h"

namespace {

// Each row is one call of check_line_values: cid, price, num and sku_props are passed as written
// text, so a row can hold "NaN", "12a" or a number too long for an integer. The table below fills
// the members by position, so their order must not change.
struct value_case {
    const char* name;
    const char* cid;
    const char* price;
    const char* num;
    // SKUs in the form price:quantity::pid:vid; with further pid:vid; pairs belonging to the SKU
    // before them. In the first row, 99.00:4::1627207:28341;1627208:1; is one SKU with two pairs
    // and 99.00:6::1:2; a second.
    const char* sku_props;
    const char* refused;  // the field named, or "" when the line is written
};

const value_case value_cases[] = {
    {"plain", "50010850", "99.00", "10", "99.00:4::1627207:28341;1627208:1;99.00:6::1:2;", ""},
    {"empty_item_columns_are_written_empty", "", "", "", "", ""},
    {"price_at_least", "1", "0.01", "1", "", ""},
    {"price_below", "1", "0.00", "1", "", "price"},
    {"price_below_in_thousandths", "1", "0.009", "1", "", "price"},
    {"price_at_most", "1", "100000000.00", "1", "", ""},
    {"price_at_most_in_more_decimals", "1", "100000000.000", "1", "", ""},
    {"price_above", "1", "100000000.01", "1", "", "price"},
    {"price_above_in_thousandths", "1", "100000000.001", "1", "", "price"},
    {"price_ten_to_the_26", "1", "100000000000000000000000000", "1", "", "price"},
    {"price_nan", "1", "NaN", "1", "", "price"},
    {"price_exponent", "1", "1e999", "1", "", "price"},
    {"price_negative", "1", "-1", "1", "", "price"},
    {"num_at_most", "1", "1", "999999", "", ""},
    {"num_above", "1", "1", "1000000", "", "num"},
    {"num_negative", "1", "1", "-1", "", "num"},
    {"num_zero", "1", "1", "0", "", ""},
    {"num_ten_to_the_26", "1", "1", "100000000000000000000000000", "", "num"},
    {"num_with_leading_zeros", "1", "1", "000000000000000000000000001", "", ""},
    {"cid_negative", "-5", "1", "1", "", "cid"},
    {"cid_not_digits", "12a", "1", "1", "", "cid"},
    {"cid_19_digits", "1234567890123456789", "1", "1", "", ""},
    {"cid_20_digits", "12345678901234567890", "1", "1", "", "cid"},
    {"sku_price_empty", "1", "1", "1", ":5::1:2;", "skuProps"},
    {"sku_price_nan", "1", "1", "1", "NaN:5::1:2;", "skuProps"},
    {"sku_price_negative", "1", "1", "1", "-1:5::1:2;", "skuProps"},
    {"sku_price_exponent", "1", "1", "1", "1e999:5::1:2;", "skuProps"},
    {"sku_price_above", "1", "1", "1", "100000000.01:5::1:2;", "skuProps"},
    {"sku_price_at_most", "1", "100000000.00", "1", "100000000.00:5::1:2;", ""},
    {"sku_quantity_above", "1", "1", "1", "1.00:1000000::1:2;", "skuProps"},
    {"sku_quantity_negative", "1", "1", "1", "1.00:-1::1:2;", "skuProps"},
    {"sku_quantity_at_most", "1", "1", "1", "1.00:999999::1:2;", ""},
    {"sku_text_malformed", "1", "1", "1", "1:2;3", "skuProps"},
    {"sku_pair_before_any_sku", "1", "1", "1", "1:2;1.00:5::1:2;", "skuProps"},
    {"sku_pair_not_digits", "1", "1", "1", "1.00:5::1:2;a:b;", "skuProps"},
    {"sku_custom_value", "1", "1", "1", "1.00:5::1:-1001;", ""},
    // The item's price between its SKUs' lowest and highest, both included (12.50 beside SKUs at
    // 129.00 is refused by the seller tool).
    {"price_between_skus", "1", "12.50", "1", "12.50:1::1:2;129.00:1::1:3;", ""},
    {"price_at_the_highest_sku", "1", "129.00", "1", "12.50:1::1:2;129.00:1::1:3;", ""},
    {"price_below_its_skus", "1", "12.50", "1", "129.00:1::1:2;", "price"},
    {"price_a_cent_above_its_skus", "1", "129.01", "1", "12.50:1::1:2;129.00:1::1:3;", "price"},
    {"no_item_price_beside_skus", "1", "", "1", "129.00:1::1:2;", ""},
};

TEST(line_values, refused_at_the_edges_of_each_range) {
    for (const value_case& c : value_cases) {
        // A new refusal for each row, so a field named by an earlier row cannot satisfy this one.
        line_refusal refusal;
        const int written = check_line_values(c.cid, c.price, c.num, c.sku_props, &refusal);
        // An empty refused starts with the terminating zero, so 1 (written) is expected; any other
        // text expects 0.
        EXPECT_EQ(written, *c.refused ? 0 : 1) << c.name;
        if (!written) {
            EXPECT_EQ(refusal.field, c.refused) << c.name;
        }
    }
    // The reason names both prices, the value the item's own.
    line_refusal outside;
    // With a single SKU the lowest and highest price are the same, so the reason gives 129.00
    // twice.
    ASSERT_EQ(check_line_values("1", "12.50", "1", "129.00:1::1:2;", &outside), 0);
    EXPECT_EQ(outside.reason, "价格 12.50 不在规格价格 129.00 到 129.00 之间");
    EXPECT_EQ(outside.value, "12.50");
}

class line_values_writer : public written_items_fixture {
  protected:
    // The first column must be num_id: its value is what goes into done, whatever its name.
    void put_done(const cache_columns& columns) {
        std::string error;
        // A failed ASSERT leaves only this helper, not the test that called it; the id is then not
        // added to done.
        ASSERT_EQ(put_cache_row(dir.path, columns, &error), 1) << error;
        done.push_back(columns[0].second);
    }
};

// One good item among three that each break one field: the call still returns 1, and only the
// count and the log show what was left out.
TEST_F(line_values_writer, a_refused_item_is_logged_by_its_field_and_not_written) {
    put_done({{"num_id", "1"}, {"title", "好的"}, {"cid", "5"}, {"price", "9.90"}});
    put_done({{"num_id", "2"}, {"title", "天价"}, {"price", "100000000000000000000000000"}});
    put_done({{"num_id", "3"}, {"title", "坏规格"}, {"skuProps", "1:2;3"}});
    put_done({{"num_id", "4"}, {"title", "坏类目"}, {"cid", "-5"}});
    const std::string path = dir.file("p.csv");
    int written = 0;
    ASSERT_EQ(write_data_package(path.c_str(), &written), 1);
    EXPECT_EQ(written, 1);
    std::string log;
    log = front.log_text();
    EXPECT_NE(log.find("天价 @ 宝贝数据中的 price 价格不在 0.01 到 100000000.00 之间"),
              std::string::npos)
        << log;
    // Only the title and field are checked here, leaving the wording of the reason free.
    EXPECT_NE(log.find("坏规格 @ 宝贝数据中的 skuProps "), std::string::npos) << log;
    EXPECT_NE(log.find("坏类目 @ 宝贝数据中的 cid 类目 ID 不是数字，未写入数据包: -5"),
              std::string::npos)
        << log;
}

// Each value starts with its own letter, so a text landing in the wrong column would show.
TEST_F(line_values_writer, one_line_texts_lose_their_breaks_and_descriptions_keep_them) {
    // Holds a TAB, a CR LF, a lone LF and a lone CR, each between two letters.
    const std::string breaks = "a\tb\r\nc\nd\re";
    put_done({{"num_id", "1"},
              {"title", "T" + breaks},
              {"subtitle", "S" + breaks},
              {"location_state", "P" + breaks},
              {"location_city", "C" + breaks},
              {"description2", "D" + breaks}});
    const std::string path = dir.file("p.csv");
    ASSERT_EQ(write_data_package(path.c_str()), 1);
    package_contents contents;
    std::string error;
    ASSERT_EQ(read_package(path, &contents, &error), 1) << error;
    // The breaks kept in the description must not split the item into several.
    ASSERT_EQ(contents.items.size(), 1u);
    const package_item& item = contents.items[0];
    // Each break character becomes one space, so CR LF leaves two between b and c.
    EXPECT_EQ(item.get("title"), "Ta b  c d e");
    EXPECT_EQ(item.get("subtitle"), "Sa b  c d e");
    EXPECT_EQ(item.get("location_state"), "Pa b  c d e");
    EXPECT_EQ(item.get("location_city"), "Ca b  c d e");
    // Stored as description2 but read back under the package's key, description, with every break
    // unchanged.
    EXPECT_EQ(item.get("description"), "D" + breaks);
}

}  // namespace
