// Item address recognition and the page address form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/item_ids.h"
#include "common/settings.h"
#include "util/containers.h"

namespace {

// Pins the marketplace labels and the item host before each test, so the expected ids and
// addresses do not hang on the defaults. The settings are shared by the whole process, which is
// why TearDown puts the defaults back for whatever test runs next.
class item_ids : public ::testing::Test {
  protected:
    void SetUp() override {
        app_settings values = settings_defaults();
        values.MARKET_LABELS = "taobao|tmall|95095";
        values.MARKET_ITEM_HOST = "item.taobao.com";
        settings_set(values);
    }
    void TearDown() override { settings_set(settings_defaults()); }
};

// Copies the recogniser's C strings into a vector so that a case can be compared in one EXPECT_EQ.
// A null list comes back as the single entry "<null>", which no case expects, so it cannot pass
// for the empty list wanted from text without ids. The copies are made before ptr_array_free
// because the list must not be read after it.
std::vector<std::string> recognise(const std::string& text) {
    ptr_array* ids = recognise_item_ids(text.c_str());
    std::vector<std::string> out;
    if (!ids) return {"<null>"};
    for (int i = 0; i < ids->count; i++) out.emplace_back(static_cast<char*>(ids->items[i]));
    ptr_array_free(ids, 1);
    return out;
}

// The ids stand in order of first appearance, each distinct id once; an empty vector means that
// nothing in the text counts as an item address.
struct recognition_case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
};

TEST_F(item_ids, recognises_ids_in_pasted_text) {
    const recognition_case cases[] = {
        {"plain address", "https://item.taobao.com/item.htm?id=520813250866", {"520813250866"}},
        {"mall address with id after another key",
         "https://detail.tmall.com/item.htm?spm=a1z10.3&id=41234567890&skuId=1",
         {"41234567890"}},
        {"key item_num_id",
         "http://item.taobao.com/auction/item_detail.htm?item_num_id=77",
         {"77"}},
        {"third marketplace on .hk", "http://detail.95095.hk/item.htm?id=300", {"300"}},
        {"domain in capitals", "HTTP://ITEM.TAOBAO.COM/ITEM.HTM?ID=12345", {"12345"}},
        {"same id twice, under both keys",
         "http://item.taobao.com/item.htm?id=9\r\nhttp://item.taobao.com/x.htm?item_num_id=9\n"
         "http://item.taobao.com/item.htm?id=9",
         {"9"}},
        {"two addresses on one line",
         "a.taobao.com/i?id=1 b.tmall.com/i?id=2\tc.tmall.com/i?id=3",
         {"1", "2", "3"}},
        {"order of first appearance",
         "x.tmall.com/a?id=30\nx.tmall.com/a?id=10\nx.tmall.com/a?id=30\nx.tmall.com/a?id=20",
         {"30", "10", "20"}},
        {"a vertical bar before the key", "item.taobao.com/item.htm|id=55", {"55"}},
        {"other domain", "https://item.jd.com/item.htm?id=123", {}},
        {"label not followed by .com or .hk", "https://item.taobao.net/item.htm?id=123", {}},
        {"id key without digits", "https://item.taobao.com/item.htm?id=abc", {}},
        {"no path after the domain", "taobao.com/?id=5", {}},
        {"digits then letters keep the digits", "item.taobao.com/item.htm?id=12ab", {"12"}},
        {"empty text", "", {}},
        {"only white space", " \r\n\t\r\n", {}},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one
    // failed.
    for (const recognition_case& c : cases) {
        EXPECT_EQ(recognise(c.text), c.ids) << c.name;
    }
}

TEST_F(item_ids, path_does_not_cross_white_space) {
    // The key on the second line must not be credited to the first line's address.
    EXPECT_EQ(recognise("item.taobao.com/item.htm\n?id=5"), std::vector<std::string>{});
}

TEST_F(item_ids, matches_bytes_of_gbk_text) {
    // GBK text around and inside the path (宝贝 as GBK bytes) does not disturb matching.
    std::string text = "\xb1\xa6\xb1\xb4 http://item.taobao.com/\xb1\xa6.htm?id=808\xb1\xb4";
    // The digits end at the first byte that is not a digit, here 0xb1 straight after 808.
    EXPECT_EQ(recognise(text), std::vector<std::string>{"808"});
}

TEST_F(item_ids, thousands_of_addresses_keep_every_distinct_id_once) {
    std::string text;
    // i % 1500 walks 100000 to 101499 twice, so the second half of the text holds only repeats:
    // 3000 addresses must shrink to 1500 ids, with the first and last of the first walk at the two
    // ends.
    for (int i = 0; i < 3000; i++)
        text += "https://item.taobao.com/item.htm?id=" + std::to_string(100000 + i % 1500) + "\r\n";
    std::vector<std::string> ids = recognise(text);
    ASSERT_EQ(ids.size(), 1500u);
    EXPECT_EQ(ids.front(), "100000");
    EXPECT_EQ(ids.back(), "101499");
}

TEST_F(item_ids, list_has_its_capacity_and_growth_step) {
    // Calls the recogniser directly, since recognise() would hand back only the strings and drop
    // the capacity and growth step.
    ptr_array* ids = recognise_item_ids("item.taobao.com/i?id=1");
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->capacity, ITEM_ID_LIST_CAPACITY);
    EXPECT_EQ(ids->grow_by, ITEM_ID_LIST_GROW_BY);
    ptr_array_free(ids, 1);
}

TEST_F(item_ids, labels_come_from_the_settings) {
    // Starting from the current settings keeps the host from SetUp. The replaced labels must take
    // effect on the next call, so id 2, whose label is no longer listed, drops out.
    app_settings values = settings();
    values.MARKET_LABELS = "shop|mall|other";
    settings_set(values);
    EXPECT_EQ(recognise("x.shop.com/i?id=1 x.taobao.com/i?id=2"), std::vector<std::string>{"1"});
}

TEST_F(item_ids, page_addresses) {
    EXPECT_EQ(item_page_address("520813250866"), "http://item.taobao.com/item.htm?id=520813250866");
    std::vector<std::string> ids;
    EXPECT_EQ(item_page_address_list(ids), "");
    ids.push_back("1");
    EXPECT_EQ(item_page_address_list(ids), "http://item.taobao.com/item.htm?id=1");
    ids.push_back("2");
    ids.push_back("3");
    // CR LF stands between addresses only, with none after the last; a single address therefore
    // has no line break and an empty list gives an empty string.
    EXPECT_EQ(item_page_address_list(ids),
              "http://item.taobao.com/item.htm?id=1\r\nhttp://item.taobao.com/item.htm?id=2\r\n"
              "http://item.taobao.com/item.htm?id=3");
}

}  // namespace
