// The SKU text "price:quantity:code:pid:vid;pid:vid;..." is read in one place: which pieces
// begin a SKU, what a rewrite keeps, what the checks refuse and what the quantities add up to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/item_values.h"
#include "model/sku_text.h"

namespace {

const char* const SKU_TEXT = "79.00:5::1627207:28341;20509:28314;59.00:0::1627207:28342;";

TEST(sku_text, heads_begin_skus_and_the_pieces_after_them_are_their_pairs) {
    const std::vector<sku_entry> skus = parse_sku_text(SKU_TEXT);
    ASSERT_EQ(skus.size(), 2u);
    EXPECT_EQ(skus[0].pairs, (std::vector<std::string>{"1627207:28341", "20509:28314"}));
    EXPECT_EQ(skus[1].pairs, std::vector<std::string>{"1627207:28342"});
    EXPECT_EQ(std::string(SKU_TEXT).substr(skus[1].price_at, skus[1].price_length), "59.00");
    EXPECT_EQ(std::string(SKU_TEXT).substr(skus[1].quantity_at, skus[1].quantity_length), "0");
    // A head without its first pair is a SKU; pieces of one or two colons are pairs, never
    // SKUs, and before any head they belong to none.
    EXPECT_EQ(parse_sku_text("1:2:CODE:;3:4").size(), 1u);
    EXPECT_TRUE(parse_sku_text("1:2:3;4:5;").empty());
    EXPECT_TRUE(parse_sku_text("").empty());
    size_t skus_counted = 0;
    EXPECT_EQ(sku_quantity_sum("1.00:2:3;", &skus_counted), 0);
    EXPECT_EQ(skus_counted, 0u);
}

TEST(sku_text, a_rewrite_changes_prices_and_quantities_and_keeps_every_other_byte) {
    const std::vector<std::pair<std::string, std::string>> values = {{"99.00", "10"},
                                                                     {"60.5", "3"}};
    EXPECT_EQ(rewrite_sku_text(SKU_TEXT,
                               [&](size_t k, std::string* price, std::string* quantity) {
                                   *price = values[k].first;
                                   *quantity = values[k].second;
                               }),
              "99.00:10::1627207:28341;20509:28314;60.5:3::1627207:28342;");
    // A SKU code and a text without its closing ";" (a package's SKUs) stay as they were; the
    // rewrite is handed the old values.
    EXPECT_EQ(rewrite_sku_text("1:2:CODE-7:1:2;3:4",
                               [](size_t, std::string* price, std::string* quantity) {
                                   *price += "0";
                                   *quantity = "6";
                               }),
              "10:6:CODE-7:1:2;3:4");
    EXPECT_EQ(rewrite_sku_text("a;b;", [](size_t, std::string*, std::string*) { FAIL(); }), "a;b;");
}

TEST(sku_text, quantities_add_up_and_one_that_is_none_spoils_the_sum) {
    size_t skus = 0;
    EXPECT_EQ(sku_quantity_sum(SKU_TEXT, &skus), 5);
    EXPECT_EQ(skus, 2u);
    EXPECT_EQ(sku_quantity_sum("1:999999::1:2;1:1::1:3;", &skus), 1000000);
    EXPECT_EQ(sku_quantity_sum("1:1000000::1:2;", &skus), -1);
    EXPECT_EQ(sku_quantity_sum("1:x::1:2;1:1::1:3;", &skus), -1);
    EXPECT_EQ(skus, 2u);
}

TEST(sku_text, the_check_names_the_piece_at_fault) {
    struct check_case {
        const char* text;
        const char* reason;  // "" when accepted
        const char* value;
    } cases[] = {
        {SKU_TEXT, "", ""},
        {"", "", ""},
        {"1.00:5::1:-1001;", "", ""},
        {"1.00:5:CODE:;", "", ""},
        {":5::1:2;", PRICE_REASON, ":5::1:2"},
        {"1.00:1000000::1:2;", QUANTITY_REASON, "1.00:1000000::1:2"},
        {"1.00:5::1:x;", "规格的属性不是 pid:vid", "1.00:5::1:x"},
        {"1:2;1.00:5::1:2;", "规格文字不是 价格:数量:编码:pid:vid;pid:vid; 的形式",
         "1:2;1.00:5::1:2;"},
        {"1.00:5::1:2;3:4:5;", "规格文字不是 价格:数量:编码:pid:vid;pid:vid; 的形式",
         "1.00:5::1:2;3:4:5;"},
    };
    for (const check_case& c : cases) {
        sku_refusal refusal;
        const int accepted = check_sku_text(c.text, &refusal);
        EXPECT_EQ(accepted, *c.reason ? 0 : 1) << c.text;
        if (!accepted) {
            EXPECT_EQ(refusal.reason, c.reason) << c.text;
            EXPECT_EQ(refusal.value, c.value) << c.text;
        }
    }
}

TEST(item_values, prices_and_quantities_at_the_edges_of_their_ranges) {
    const std::pair<const char*, int64_t> prices[] = {
        {"0.01", 1},
        {"0.50", 50},
        {"0.009", -1},
        {"0", -1},
        {"007.5", 750},
        {"12.345", -1},  // a third decimal would be cut: no price of the seller tool's
        {"12.3400", 1234},
        {"100000000.00", PRICE_MAX_CENTS},
        {"100000000.001", -1},
        {"100000000.01", -1},
        {"1e3", -1},
        {"", -1},
        {".", -1},
    };
    for (const auto& [text, cents] : prices) EXPECT_EQ(price_cents(text), cents) << text;
    // Written, a price loses the zeros past its second decimal only.
    const std::pair<const char*, const char*> written[] = {
        {"12.3400", "12.34"}, {"12.3", "12.3"},     {"12", "12"},
        {"12.000", "12.00"},  {"12.345", "12.345"}, {"", ""},
    };
    for (const auto& [text, as_written] : written) EXPECT_EQ(price_as_written(text), as_written);
    EXPECT_EQ(sku_prices_as_written("12.500:3::1:2;3:4;9.9:1::1:5;"),
              "12.50:3::1:2;3:4;9.9:1::1:5;");
    const std::pair<const char*, int64_t> quantities[] = {
        {"0", 0},        {"999999", QUANTITY_MAX},
        {"1000000", -1}, {"0000000000999999", QUANTITY_MAX},
        {"+5", -1},      {"5.0", -1},
        {"", -1},        {" 5", -1},
    };
    for (const auto& [text, value] : quantities) EXPECT_EQ(quantity_value(text), value) << text;
}

}  // namespace
