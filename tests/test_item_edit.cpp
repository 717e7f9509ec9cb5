// Editing an item before export: the checks of what is typed, the SKU text rewrite, the edit in
// a real sql.db (kept by the purge, an older file upgraded in place) and the edit exported by the
// package worker with the export rules on top.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wand/MagickWand.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/item_edit.h"
#include "common/settings.h"
#include "common/settings_rules.h"
#include "model/export_options.h"
#include "net/socket_pool.h"
#include "package/package_writer.h"
#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/clock.h"
#include "workspace/workspace.h"

namespace {

// Every age in these tests is counted from this instant: rows are stamped with it, and a later
// start is simulated by adding seconds to it.
constexpr time_t T0 = 1700000000;
// Shared by the whole test program, so SetUp puts it back to T0 before each fixture test; the
// purge test moves it forward.
time_t fake_now = T0;
time_t fake_clock() {
    return fake_now;
}

// Two SKUs (colour black and white), the second renamed by an alias.
const char* const SKU_TEXT = "99.00:10::1627207:28341;20509:28314;89.00:20::1627207:28342;";
// The values fit together: num 30 is the SKUs' 10 + 20, and the price 89.00 is the lowest SKU
// price, so the row passes item_edit_check as loaded. props_name lists the size before the colour
// while the SKU text has the colour first, which shows whose order the loaded names follow.
const cache_columns sku_item = {
    {"num_id", "1001"},
    {"title", "Red 连衣裙"},
    {"cid", "50010850"},
    {"price", "89.00"},
    {"num", "30"},
    {"props_name", "20509:28314:尺码:M;1627207:28341:颜色分类:黑色;1627207:28342:颜色分类:白色"},
    {"propAlias", "1627207:28342:象牙白"},
    {"skuProps", SKU_TEXT},
    {"picture2", ""},
    {"description2", "<p>desc</p>"},
};

// Without the last argument the edit has no SKUs, and then the typed quantity is what gets
// checked. The id is that of sku_item.
item_edit edit_of(const std::string& title, const std::string& price, const std::string& num,
                  std::vector<sku_edit> skus = {}) {
    item_edit values;
    values.id = "1001";
    values.title = title;
    values.price = price;
    values.num = num;
    values.skus = std::move(skus);
    return values;
}

// The common tail of the price messages; a test puts the field's or the SKU's name in front. The
// text must match the checker's wording exactly, since whole messages are compared.
const char* const PRICE_RULE = "必须是 0.01 到 100000000.00 之间的数字，最多 2 位小数";
const char* const QUANTITY_RULE = "必须是 0 到 999999 之间的整数";

struct check_case {
    const char* name;
    item_edit values;
    std::string message;  // "" accepted
};

// Works on plain values without a store. Each refused case has one wrong field, so the expected
// message shows which check stopped it.
TEST(item_edit_check, names_the_first_field_that_cannot_be_saved) {
    // 58 letters plus one 2-byte GBK character make exactly 60 bytes; one more letter makes 61, so
    // the limit falls in the middle of the character.
    const std::string ascii58(58, 'a');
    // Prices 89.00 to 99.00 and quantities adding up to 30: the base that the SKU cases change in
    // one place.
    const std::vector<sku_edit> two = {{"颜色分类:黑色", "99.00", "10"},
                                       {"颜色分类:象牙白", "89.00", "20"}};
    // Works on a copy of the two SKUs, so cases don't affect each other. k counts from 0 while the
    // messages count from 1: k = 1 is reported as the 2nd SKU. The item's own quantity stays
    // empty, which is accepted here because the SKUs' sum replaces it; without SKUs an empty
    // quantity is refused.
    auto with_sku = [&](size_t k, const char* price, const char* quantity) {
        std::vector<sku_edit> skus = two;
        skus[k].price = price;
        skus[k].quantity = quantity;
        return edit_of("t", "89.00", "", skus);
    };
    // Prices are judged by how they are typed as well as by value: 12.000 is refused for its three
    // decimals, while " 099 " counts as 99. For the sum of quantities, 999979 + 20 = 999999 is
    // still accepted and 999980 + 20 = 1000000 is one too many.
    const check_case cases[] = {
        {"60 bytes, a 2-byte character last", edit_of(ascii58 + "中", "1", "0"), ""},
        {"61 bytes, a 2-byte character across the limit", edit_of(ascii58 + "a中", "1", "0"),
         "宝贝标题超过 60 字节（现有 61 字节），请删短后再保存"},
        {"empty", edit_of("", "1", "0"), "宝贝标题不能为空"},
        {"only spaces", edit_of("   ", "1", "0"), "宝贝标题不能为空"},
        {"a TAB", edit_of("a\tb", "1", "0"), "宝贝标题不能含有制表符或换行"},
        {"a line break", edit_of("a\nb", "1", "0"), "宝贝标题不能含有制表符或换行"},
        {"no GBK form", edit_of("包邮😀", "1", "0"),
         "宝贝标题中的“😀”无法保存（GBK 中没有这个字符）"},
        {"lowest price", edit_of("t", "0.01", "0"), ""},
        {"highest price", edit_of("t", "100000000.00", "999999"), ""},
        {"price with spaces", edit_of("t", " 12.5 ", " 7 "), ""},
        {"price 0.00", edit_of("t", "0.00", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"price 0", edit_of("t", "0", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"price above the range", edit_of("t", "100000000.01", "0"),
         std::string("宝贝价格") + PRICE_RULE},
        {"three decimals", edit_of("t", "12.345", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"three decimals of zeros", edit_of("t", "12.000", "0"),
         std::string("宝贝价格") + PRICE_RULE},
        {"a point without decimals", edit_of("t", "12.", "0"),
         std::string("宝贝价格") + PRICE_RULE},
        {"no digit before the point", edit_of("t", ".5", "0"),
         std::string("宝贝价格") + PRICE_RULE},
        {"negative price", edit_of("t", "-1", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"exponent", edit_of("t", "1e3", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"empty price", edit_of("t", "", "0"), std::string("宝贝价格") + PRICE_RULE},
        {"quantity above the limit", edit_of("t", "1", "1000000"),
         std::string("宝贝数量") + QUANTITY_RULE},
        {"negative quantity", edit_of("t", "1", "-1"), std::string("宝贝数量") + QUANTITY_RULE},
        {"fractional quantity", edit_of("t", "1", "1.5"), std::string("宝贝数量") + QUANTITY_RULE},
        {"empty quantity", edit_of("t", "1", ""), std::string("宝贝数量") + QUANTITY_RULE},
        {"SKUs as they are", with_sku(1, "89.00", "20"), ""},
        {"a SKU's price", with_sku(1, "89.001", "20"),
         std::string("第 2 个规格（颜色分类:象牙白）的价格") + PRICE_RULE},
        {"a SKU's quantity", with_sku(0, "99.00", "1000000"),
         std::string("第 1 个规格（颜色分类:黑色）的数量") + QUANTITY_RULE},
        {"SKU quantities at the limit", with_sku(0, "99.00", "999979"), ""},
        {"SKU quantities beyond the limit", with_sku(0, "99.00", "999980"),
         "规格数量之和 1000000 超过宝贝数量的上限 999999"},
        // The item's price between its SKUs' lowest and highest, both included.
        {"price at the lowest SKU's", edit_of("t", "89.00", "", two), ""},
        {"price at the highest SKU's", edit_of("t", " 099 ", "", two), ""},
        {"price below the SKUs'", edit_of("t", "88.99", "", two),
         "宝贝价格 88.99 不在规格价格 89.00 到 99.00 之间"},
        {"price above the SKUs'", edit_of("t", "99.01", "", two),
         "宝贝价格 99.01 不在规格价格 89.00 到 99.00 之间"},
    };
    // EXPECT rather than ASSERT, so one wrong case doesn't hide the following ones; the case's
    // name is printed with the failure.
    for (const check_case& c : cases) EXPECT_EQ(item_edit_check(c.values), c.message) << c.name;
}

TEST(item_edit_check, the_counter_counts_gbk_bytes_and_warns_beyond_sixty) {
    // Starts as true so that the first call has to clear it, not merely leave it alone.
    bool over = true;
    // Two characters of 2 bytes, a space and two letters: 2 + 2 + 1 + 1 + 1 = 7. Counted in UTF-8
    // it would be 9.
    EXPECT_EQ(item_edit_title_counter("中文 ab", &over), "7 / 60 字节");
    EXPECT_FALSE(over);
    EXPECT_EQ(item_edit_title_counter(std::string(58, 'a') + "中", &over), "60 / 60 字节");
    EXPECT_FALSE(over);
    EXPECT_EQ(item_edit_title_counter(std::string(59, 'a') + "中", &over),
              "61 / 60 字节，超出 1 字节");
    EXPECT_TRUE(over);
}

// A real sql.db, a set clock and recording ports.
struct edit_fixture : ::testing::Test {
    // Declared before the workspace and so destroyed after it: the folders outlive the store that
    // has its file open in them. data holds the fixture's own sql.db; out takes packages and the
    // older database.
    temp_dir data, out;
    // Must stand before space, whose initializer takes its ports from here. Boxes, answers and log
    // lines of the workspace are then read and set through this member.
    recording_ports front;
    // Copied before the test changes anything, for TearDown to put back.
    app_settings saved = settings();
    workspace space{front.all()};

    // Runs once for the suite, not per test: MagickWand has to be initialised before its other
    // functions are used.
    static void SetUpTestSuite() {
        MagickWandGenesis();
        socket_pool_init();
    }
    // The clock is set before the store is opened because opening purges rows by age. If the open
    // fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        fake_now = T0;
        clock_set_source(fake_clock);
        ASSERT_EQ(space.items().open(data.path.c_str()), 1);
    }
    // The clock source and the settings outlive the fixture, so both are reset here; otherwise
    // later tests would run on the fake time or with this test's export rules.
    void TearDown() override {
        space.items().close();
        clock_set_source(nullptr);
        settings_set(saved);
    }
    // ASSERT leaves only this helper: after a failed insert the test is marked failed but its body
    // goes on.
    void put(const cache_columns& columns) {
        std::string error;
        ASSERT_EQ(put_cache_row(data.path, columns, &error), 1) << error;
    }
    // Queries the database by its folder rather than through the workspace's store, so a test sees
    // what was really written to the file. The result is converted to UTF-8 to be compared with
    // the literals here.
    std::string column(const char* name, const char* id = "1001") {
        return utf8(cache_query(
            data.path, std::string("select ") + name + " from cache where num_id='" + id + "'"));
    }
    int rows(const char* id) {
        return std::stoi(cache_query(
            data.path, std::string("select count(*) from cache where num_id='") + id + "'"));
    }
};

TEST_F(edit_fixture, an_edit_is_read_back_and_saved_into_the_row) {
    put(sku_item);
    item_edit values;
    std::string message;
    ASSERT_EQ(item_edit_load(space.items(), "1001", &values, &message), 1) << message;
    EXPECT_EQ(values.title, "Red 连衣裙");
    EXPECT_EQ(values.price, "89.00");
    EXPECT_FALSE(values.edited);
    ASSERT_EQ(values.skus.size(), 2u);
    // The names come in the order of the SKU text, colour first. The second SKU shows the alias in
    // place of the name in props_name.
    EXPECT_EQ(values.skus[0].names, "颜色分类:黑色; 尺码:M");
    EXPECT_EQ(values.skus[1].names, "颜色分类:象牙白");
    EXPECT_EQ(values.skus[1].price, "89.00");
    EXPECT_EQ(values.skus[1].quantity, "20");

    values.title = "新标题";
    // Valid only together with the SKU price set below: 60.9 lies between 60.00 and 99.00 but
    // would be refused against the old lowest price of 89.00. Leading zeros are dropped on saving,
    // and the single decimal is not padded.
    values.price = "0060.9";
    values.num = "ignored with SKUs";
    values.skus[1].price = " 060.00 ";
    values.skus[1].quantity = "007";
    ASSERT_EQ(item_edit_save(space.items(), values, &message), 1) << message;
    EXPECT_EQ(column("title"), "新标题");
    EXPECT_EQ(column("price"), "60.9");
    // 10 from the untouched SKU plus 7 from the typed "007"; the text typed as the item's quantity
    // is not even checked.
    EXPECT_EQ(column("num"), "17");  // the SKUs' sum
    // Only the second SKU's price and quantity are rewritten. The property pairs behind the double
    // colon, and the first SKU, keep their text.
    EXPECT_EQ(column("skuProps"), "99.00:10::1627207:28341;20509:28314;60.00:7::1627207:28342;");
    EXPECT_EQ(column("edited"), "1");
    EXPECT_EQ(store_item_edited(space.items(), "1001"), 1);
    ASSERT_EQ(item_edit_load(space.items(), "1001", &values, &message), 1);
    EXPECT_TRUE(values.edited);

    // An item without SKUs takes its typed quantity.
    put({{"num_id", "1002"}, {"title", "t"}, {"price", "1.00"}, {"num", "5"}, {"skuProps", ""}});
    // Loads into the same variable that held two SKUs. They must be gone afterwards, or the save
    // below would store their sum instead of the typed 0.
    ASSERT_EQ(item_edit_load(space.items(), "1002", &values, &message), 1);
    values.num = "0";
    // A price below 1 keeps the zero before its point, however many were typed.
    values.price = "000.50";
    ASSERT_EQ(item_edit_save(space.items(), values, &message), 1) << message;
    EXPECT_EQ(column("num", "1002"), "0");
    EXPECT_EQ(column("price", "1002"), "0.50");
    // No row has this id: a missing item counts as not edited.
    EXPECT_EQ(store_item_edited(space.items(), "1003"), 0);
}

TEST_F(edit_fixture, refused_and_missing_items_write_nothing) {
    put(sku_item);
    item_edit values;
    std::string message;
    ASSERT_EQ(item_edit_load(space.items(), "1001", &values, &message), 1);
    values.skus[0].price = "abc";
    EXPECT_EQ(item_edit_save(space.items(), values, &message), 0);
    EXPECT_EQ(message, std::string("第 1 个规格（颜色分类:黑色; 尺码:M）的价格") + PRICE_RULE);
    // A refused save leaves the row as it was, the mark included.
    EXPECT_EQ(column("skuProps"), SKU_TEXT);
    EXPECT_EQ(column("edited"), "");

    // Makes the edit valid again, since 89.00 lies between 1 and 99.00, so the next refusal can
    // come only from the missing row and not from the checks.
    values.skus[0].price = "1";
    values.id = "4040";
    EXPECT_EQ(item_edit_save(space.items(), values, &message), 0);
    EXPECT_EQ(message, "缓存中已没有宝贝 4040 的数据，修改未保存");
    EXPECT_EQ(item_edit_load(space.items(), "4040", &values, &message), 0);
    EXPECT_EQ(message, "缓存中没有宝贝 4040 的数据，无法编辑");
}

TEST_F(edit_fixture, the_purge_at_start_spares_edited_rows) {
    put({{"num_id", "1"}, {"title", "edited"}, {"atTime", std::to_string(T0)}});
    put({{"num_id", "2"}, {"title", "plain"}, {"atTime", std::to_string(T0)}});
    std::string error;
    // Writes straight to the store, without item_edit_check, and sets the mark on row 1 only; both
    // rows carry the same time.
    ASSERT_EQ(store_write_edit(space.items(), "1", "edited", "1.00", "1", "", &error), 1) << error;
    // The purge is part of opening, so the store has to be closed and opened again to run it.
    space.items().close();
    // One second older than the store keeps unedited rows.
    fake_now = T0 + STORE_FRESH_SECONDS + 1;
    ASSERT_EQ(space.items().open(data.path.c_str()), 1);
    EXPECT_EQ(rows("1"), 1);
    EXPECT_EQ(rows("2"), 0);
}

TEST_F(edit_fixture, an_older_database_takes_the_mark_in_place_and_stays_readable) {
    // The fixture's store is open on the data folder; it is closed first so that it can be opened
    // on the other one.
    space.items().close();
    const std::string older = out.file("sql.db");
    sqlite3* db = nullptr;
    // Creates the file, as none exists there yet.
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    // The table exactly as the older programs made it, with a stale row.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "create table cache(id INTEGER PRIMARY KEY, title text, cid text, "
                     "stuff_status text, location_state text, location_city text, item_type "
                     "text, price text, auction_increment text, num text, valid_thru text, "
                     "has_invoice text, has_warranty text, approve_status text, has_showcase "
                     "text, description text, cateProps text, props_name text, picture text, "
                     "prop_img text, skuProps text, inputPids text, inputValues text, "
                     "propAlias text, auto_fill text, num_id text, is_xinpin text, foodparame "
                     "text, features text, item_size text, item_weight text, wireless_desc "
                     "text, subtitle text, atTime INTEGER, picture2 text, description2 text, "
                     "wireless_desc2 text);"
                     "insert into cache(num_id, title, price, atTime) values('7', 'old', "
                     "'1.00', 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closed before the store opens the same file, so that this connection can't hold it.
    sqlite3_close(db);

    // The table above has no edited column; it must be added here without a question or an error
    // box to the user.
    ASSERT_EQ(space.items().open(out.path.c_str()), 1);
    EXPECT_TRUE(front.boxes.empty());
    std::string error;
    ASSERT_EQ(
        put_cache_row(out.path,
                      {{"num_id", "8"}, {"title", "kept"}, {"atTime", std::to_string(T0)}}, &error),
        1)
        << error;
    // Can succeed only if the column for the mark is there by now.
    EXPECT_EQ(store_write_edit(space.items(), "8", "edited", "2.00", "3", "", &error), 1) << error;
    // The row's atTime of 1 is far older than the clock's T0 and it carries no mark, so opening
    // purged it.
    EXPECT_EQ(cache_query(out.path, "select count(*) from cache where num_id='7'"), "0");
    space.items().close();

    // Opened again (by this or another program): the same file, the edit in it, the export's
    // read untouched by the new column.
    ASSERT_EQ(space.items().open(out.path.c_str()), 1);
    // The older file must be used where it is: nothing with "broken" in its name may have appeared
    // beside it.
    for (const auto& entry : std::filesystem::directory_iterator(out.path))
        EXPECT_EQ(entry.path().filename().string().find("broken"), std::string::npos);
    EXPECT_EQ(store_item_edited(space.items(), "8"), 1);
    stored_item item;
    EXPECT_EQ(store_read_item(space.items(), "8", &item), 1);
    EXPECT_EQ(item.title, "edited");
}

TEST_F(edit_fixture, opening_a_package_with_an_edited_item_asks_before_replacing_it) {
    put(sku_item);
    const std::string package = out.file("p.csv");
    ASSERT_EQ(write_package_of(space.items(), {"1001"}, package, front, export_options()), 1);
    // Opened, edited, removed from the list; then the package is opened again.
    ASSERT_EQ(space.import_package(package).added, 1);
    ASSERT_EQ(static_cast<size_t>(space.list().size()), 1u);
    // Taken from the list instead of assuming 1001, so the test doesn't depend on which id the
    // import gives the item.
    const std::string id = space.list().at(0).id;
    std::string error;
    // This call takes the title in GBK, unlike item_edit_save above, and skips the checks: 1.00
    // would be refused as below the SKUs' lowest price of 89.00.
    ASSERT_EQ(store_write_edit(space.items(), id.c_str(), gbk("改过的标题"), "1.00", "30", SKU_TEXT,
                               &error),
              1);
    (void)space.list().clear();
    // The first import's lines are dropped, so that the search below can find only what the second
    // one logs.
    front.log_lines.clear();

    front.answers = {answer::no};
    package_import_result result = space.import_package(package);
    EXPECT_EQ(result.added, 0);
    // Keeping the edit counts as a refused line, not as a silent skip.
    EXPECT_EQ(result.refused, 1);
    ASSERT_EQ(front.boxes.size(), 1u);
    EXPECT_EQ(front.boxes[0].title, gbk("询问"));
    EXPECT_EQ(front.boxes[0].buttons, box_buttons::yes_no);
    EXPECT_EQ(front.boxes[0].preferred, answer::no);  // Enter keeps the edit
    // rfind from position 0 tests how the text begins; the rest of the question is left open.
    EXPECT_EQ(utf8(front.boxes[0].text)
                  .rfind("数据包 p.csv 中的宝贝 " + id + " (Red 连衣裙) 已编辑过", 0),
              0u)
        << utf8(front.boxes[0].text);
    EXPECT_TRUE(
        front.logged(gbk("数据包 p.csv 第 4 行 (Red 连衣裙) 未加入: 这个宝贝已编辑过，保留修改")));
    EXPECT_EQ(column("title", id.c_str()), "改过的标题");
    EXPECT_TRUE((space.list().size() == 0));

    // The same package again, now with consent: the package's title replaces the edit and the mark
    // is cleared, so the row counts as unedited from here on.
    front.answers = {answer::yes};
    result = space.import_package(package);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(column("title", id.c_str()), "Red 连衣裙");
    EXPECT_EQ(store_item_edited(space.items(), id.c_str()), 0);
    EXPECT_EQ(static_cast<size_t>(space.list().size()), 1u);
}

// The package line after the export, split into its fields (UTF-8).
std::vector<std::string> package_line(const std::string& path) {
    const std::string bytes = file_bytes(path);
    // A file that is missing or too short for the 2-byte mark at its start gives no fields, and
    // the size checks of the caller then fail.
    if (bytes.size() < 2) return {};
    const std::vector<std::string> lines = split_all(ucs2_to_utf8(bytes.substr(2)), '\n');
    // The item is on the 4th line, after three heading lines. More than four pieces are required,
    // so its line must have been ended by a line break. Splitting at each TAB ignores quotes, so
    // it relies on fields that contain none.
    return lines.size() > 4 ? split_all(lines[3], '\t') : std::vector<std::string>{};
}

TEST_F(edit_fixture, the_export_writes_the_edit_and_the_rules_apply_on_top) {
    put(sku_item);
    space.list().append(make_list_item("1001", "Red 连衣裙", "89.00"));
    // Starts from the defaults, so that only the two rules set below differ and the numbers
    // expected can be worked out.
    app_settings values = settings_defaults();
    values.price_factor = "1.2";
    values.title_prefix = "【新】";
    settings_set(values);
    // Reads the settings at each call and writes to the same name each time, so the second export
    // replaces the first one's pkg.csv.
    const auto export_all = [&] {
        export_settings chosen;
        (void)export_settings_from(settings(), &chosen, nullptr);
        const export_result result =
            space.run_export({{}, chosen.options, chosen.rules, out.file("pkg")});
        return result.outcome == export_outcome::written ? 1 : 0;
    };
    front.answers = {answer::no};  // the end box: no folder opened
    ASSERT_EQ(export_all(), 1);
    // Read now, before the second export overwrites the file.
    const std::vector<std::string> before = package_line(out.file("pkg.csv"));
    // ASSERT, because the fields are indexed up to 59 below.
    ASSERT_EQ(before.size(), 60u);

    item_edit edit;
    std::string message;
    ASSERT_EQ(item_edit_load(space.items(), "1001", &edit, &message), 1);
    edit.title = "夏季 \"长裙\"";
    edit.price = "65";
    // Lowers the SKU range to 60.00 to 99.00; with the old 89.00 the item price of 65 would be
    // refused.
    edit.skus[1].price = "60.00";
    ASSERT_EQ(item_edit_save(space.items(), edit, &message), 1) << message;
    front.answers = {answer::no};
    ASSERT_EQ(export_all(), 1);
    const std::vector<std::string> after = package_line(out.file("pkg.csv"));
    ASSERT_EQ(after.size(), 60u);

    // Title, price and the second SKU's price are the edit's under the rules; the rest as it was.
    const std::map<size_t, std::string> changed = {
        {0, "\"【新】夏季 \"\"长裙\"\"\""},
        {7, "78.00"},
        {30, "\"118.80:10::1627207:28341;20509:28314;72.00:20::1627207:28342;\""},
    };
    EXPECT_EQ(before[0], "\"【新】Red 连衣裙\"");
    // 89.00 × 1.2. After the edit the same factor gives 65 × 1.2 = 78.00 for the item and 60.00 ×
    // 1.2 = 72.00 for the second SKU, while the first stays at 99.00 × 1.2 = 118.80.
    EXPECT_EQ(before[7], "106.80");
    EXPECT_EQ(before[9], "30");
    // Goes through all columns, not just the edited ones, so an edit that spills into another
    // field is noticed. Indexes count from 0, the printed column from 1.
    for (size_t i = 0; i < 60; i++) {
        auto found = changed.find(i);
        if (found == changed.end())
            EXPECT_EQ(after[i], before[i]) << "column " << i + 1;
        else
            EXPECT_EQ(after[i], found->second) << "column " << i + 1;
    }
    // The cache holds the edit without the rules.
    EXPECT_EQ(column("price"), "65");
}

}  // namespace
