/*
 * Checks how one JSON reply about a shop item becomes a flat record, and what the cache store and
 * the number check then do with such a record. Most tests take a fixture body, often with one
 * member altered as text or as a cJSON tree, and pass it through mapped_reply, which runs decode,
 * classify and map in that order and keeps the results for the assertions. Expected Chinese text
 * is written in UTF-8 and converted with gbk(), because the record holds GBK. The clock source is
 * global state, so a test that compares times has to install the fixed clock around the calls that
 * read it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "acquire/item_record.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/clock.h"

namespace {

// Reads the fixture as raw bytes ("rb") in chunks, so its line ends and encoding reach the decoder
// unchanged. A file that can't be opened gives an empty text, which is reported together with its
// path. The check is EXPECT and not ASSERT because ASSERT returns without a value and can't be
// used in a function that returns a string; the caller therefore goes on with the empty text.
std::string read_fixture(const std::string& name) {
    std::string path = std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/items/" + name;
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        fclose(f);
    }
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

// The tests of atTime and of the cache expect this same number as a literal, so a change here has
// to be made there too.
time_t fixed_clock() {
    return 1700000123;
}

// Decodes, classifies and maps one reply body; kind and record for the checks.
struct mapped_reply {
    // Owns the parsed tree for as long as the object lives, so a test can still look at reply
    // after the constructor has returned.
    json_document document;
    item_reply_class reply{item_reply_kind::unparseable, nullptr, {}};
    item_record record;
    item_record_note note;
    // After mapping, 1 means the record was built and 0 that the item was refused, with the reason
    // in note.refusal.
    int mapped = -1;  // -1: not an item

    explicit mapped_reply(const std::string& body) {
        // The fixed source is in place only while the reply is processed, which makes atTime
        // predictable. It is taken out again at the end of the constructor, so a test that needs
        // fixed time afterwards must set it once more.
        clock_set_source(fixed_clock);
        document = decode_item_reply(body.data(), body.size());
        reply = classify_item_reply(document.get());
        if (reply.kind == item_reply_kind::item)
            mapped = map_item_record(reply.item, &record, &note);
        clock_set_source(nullptr);
    }
};

// The minimal record with the value of its member `name` (one line there) given another JSON
// text.
std::string with_member(const std::string& name, const std::string& json_value) {
    std::string body = read_fixture("minimal.json");
    const std::string key = "\"" + name + "\": ";
    const size_t at = body.find(key);
    EXPECT_NE(at, std::string::npos) << name;
    size_t end = body.find('\n', at);
    // The comma that ends the line belongs to the object and not to the value, so it stays outside
    // the replaced range; otherwise the next member would follow without a separator.
    if (body[end - 1] == ',') end--;
    body.replace(at + key.size(), end - at - key.size(), json_value);
    return body;
}

TEST(map_item_record, full_record_builds_every_text) {
    mapped_reply m(read_fixture("full.json"));
    ASSERT_EQ(m.reply.kind, item_reply_kind::item);
    ASSERT_EQ(m.mapped, 1);
    const item_record& r = m.record;
    EXPECT_EQ(r.title, gbk("夏季新款连衣裙 女"));  // the emoji has no GBK form
    EXPECT_EQ(r.cid, 50010850);
    EXPECT_EQ(r.location_state, gbk("浙江"));
    EXPECT_EQ(r.location_city, gbk("杭州"));
    EXPECT_EQ(r.price, "128.00");
    EXPECT_EQ(r.num, 300);
    EXPECT_EQ(r.valid_thru, 7);
    EXPECT_EQ(r.has_invoice, 1);
    EXPECT_EQ(r.has_warranty, 0);
    EXPECT_EQ(r.description,
              "<p><img src=\"https://img.alicdn.com/a.jpg\"><img "
              "src=\"https://img.alicdn.com/b.jpg\"></p>");
    EXPECT_EQ(r.cateProps, "20000:3275069;1627207:28320");
    EXPECT_EQ(r.props_name, gbk("20000:3275069:品牌:其他;1627207:28320:颜色分类:白色"));
    EXPECT_EQ(r.picture, "https://img.alicdn.com/1.jpg;https://img.alicdn.com/2.jpg;");
    // Each entry is the property pair, a bar, the image address and a closing semicolon, the last
    // entry included.
    EXPECT_EQ(r.prop_img,
              "1627207:28320|https://img.alicdn.com/w.jpg;"
              "1627207:28341|https://img.alicdn.com/k.jpg;");
    // Each SKU is written as price:quantity::properties; so 128.00 with 100 pieces gives
    // "128.00:100::1627207:28320;20509:28314;". The second SKU has quantity 0 and is still listed,
    // so sold-out combinations are not dropped.
    EXPECT_EQ(r.skuProps,
              "128.00:100::1627207:28320;20509:28314;"
              "129.00:0::1627207:28320;20509:28315;"
              "130.50:200::1627207:28341;20509:28314;");
    EXPECT_EQ(r.inputPids, "13021751");
    EXPECT_EQ(r.inputValues, gbk("货号123"));
    EXPECT_EQ(r.propAlias, gbk("1627207:28320:米白"));
    EXPECT_EQ(r.num_id, "587654321098");  // twelve digits, no fraction, no exponent
    EXPECT_EQ(r.foodparame, gbk("contact:;period:365天;"));  // fixed order, empty value kept
    EXPECT_EQ(r.features, "mysize_tp:-1");
    EXPECT_EQ(r.item_size, "bulk:0.5");
    EXPECT_EQ(r.item_weight, "0.3");
    EXPECT_EQ(r.wireless_desc, "<wapDesc><img>https://img.alicdn.com/m.jpg</img></wapDesc>");
    EXPECT_EQ(r.subtitle, gbk("显瘦百搭"));
    // The value of fixed_clock, which shows that the time comes from the clock when the reply is
    // mapped.
    EXPECT_EQ(r.atTime, 1700000123);
    EXPECT_EQ(r.stuff_status, 1);
    EXPECT_EQ(r.item_type, "1");
    EXPECT_EQ(r.picture2, "");
}

TEST(map_item_record, optional_keys_absent_give_empty_texts) {
    mapped_reply m(read_fixture("minimal.json"));
    ASSERT_EQ(m.mapped, 1);
    const item_record& r = m.record;
    EXPECT_EQ(r.description, "<p>no images</p>");  // no "_.webp": unchanged
    for (const std::string* text :
         {&r.picture, &r.prop_img, &r.skuProps, &r.foodparame, &r.features, &r.item_size,
          &r.item_weight, &r.wireless_desc, &r.subtitle})
        EXPECT_EQ(*text, "");
    // The full record has these two flags the other way round (1 and 0), so the two tests together
    // would notice swapped members or a constant.
    EXPECT_EQ(r.has_invoice, 0);
    EXPECT_EQ(r.has_warranty, 1);
    EXPECT_EQ(r.num_id, "12345");
}

TEST(map_item_record, webp_suffix_removed_from_description) {
    // The first text of a pair is pasted between JSON quotes, so its quotes carry a backslash for
    // JSON as well as one for C++. In "a_._.webpwebp" the suffix is cut out at offset 3, and the
    // "a_." before it joins the "webp" after it to form a new "_.webp", which has to stay.
    const std::pair<const char*, const char*> cases[] = {
        {"<img src=\\\"x.jpg_.webp\\\"> <img src=\\\"y.jpg_.webp\\\">",
         "<img src=\"x.jpg\"> <img src=\"y.jpg\">"},
        {"_.webp", ""},
        {"a_._.webpwebp", "a_.webp"},  // removed once, not searched again
        {"_.webp_.webpz", "z"},
        {"no suffix here", "no suffix here"},
    };
    std::string minimal = read_fixture("minimal.json");
    const std::string desc = "\"<p>no images</p>\"";
    for (const auto& [json_desc, expected] : cases) {
        std::string body = minimal;
        body.replace(body.find(desc), desc.size(), std::string("\"") + json_desc + "\"");
        mapped_reply m(body);
        ASSERT_EQ(m.mapped, 1) << json_desc;
        EXPECT_EQ(m.record.description, expected);
    }
}

TEST(map_item_record, item_id_printed_without_decimals) {
    // The id is a JSON number, and its spelling must not show in the text: 1e3 and 1234.0 are
    // whole numbers and print as plain digits. Fifteen nines is the largest id accepted here; the
    // next test refuses 1e15, just one above it.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},
        {"12345", "12345"},
        {"1e3", "1000"},
        {"1234.0", "1234"},
        {"999999999999999", "999999999999999"},
    };
    for (const auto& [json_id, expected] : cases) {
        mapped_reply m(with_member("num_iid", json_id));
        ASSERT_EQ(m.mapped, 1) << json_id;
        EXPECT_EQ(m.record.num_id, expected) << json_id;
        // The minimal record lacks images, SKUs and other extras, yet nothing is listed as filled.
        // Those members simply give empty texts; only members that get a noted default appear in
        // the list.
        EXPECT_TRUE(m.note.filled.empty());
    }
}

TEST(map_item_record, item_id_with_a_fraction_or_a_sign_is_refused_not_rounded) {
    // Rounded, 123.9 would load as item 124, another seller's item; "-0" is no id at all.
    const std::pair<const char*, const char*> cases[] = {
        {"123.9", "123.9"}, {"2.5", "2.5"},
        {"0.4", "0.4"},     {"999999999999999.5", "999999999999999.5"},
        {"-0", "-0"},       {"-5", "-5"},
        {"1e15", "1e+15"},
    };
    for (const auto& [json_id, shown] : cases) {
        mapped_reply m(with_member("num_iid", json_id));
        EXPECT_EQ(m.mapped, 0) << json_id;
        EXPECT_EQ(m.note.refusal, gbk("宝贝数据中 num_iid 不是宝贝 ID: ") + shown) << json_id;
    }
}

TEST(decode_item_reply, escapes_keys_in_any_case_and_first_member_wins) {
    mapped_reply m(read_fixture("escaped.json"));
    ASSERT_EQ(m.reply.kind, item_reply_kind::item);
    ASSERT_EQ(m.mapped, 1);
    // Escaped characters become GBK like raw ones; the escaped emoji is dropped; an escaped
    // backslash stays a backslash.
    EXPECT_EQ(m.record.title, gbk("复制宝贝 \"q\" \\u5b9d"));
    EXPECT_EQ(m.record.description, "line\nbreak");
    EXPECT_EQ(m.record.num_id, "1000");
    EXPECT_EQ(m.record.price, "1.00");
}

TEST(classify_item_reply, service_error_and_other_outcomes) {
    mapped_reply error(read_fixture("error.json"));
    EXPECT_EQ(error.reply.kind, item_reply_kind::service_error);
    EXPECT_EQ(error.reply.sub_msg, gbk("没有找到宝贝"));

    // Bodies that aren't complete JSON, the empty one and the cut-off one included, are
    // unparseable. Valid JSON of the wrong shape is malformed: an item must be an object, and an
    // error_response without sub_msg isn't a service error, even when it has a code.
    const std::pair<const char*, item_reply_kind> cases[] = {
        {"", item_reply_kind::unparseable},
        {"<html>busy</html>", item_reply_kind::unparseable},
        {"{\"item_get_response\": {\"item\": ", item_reply_kind::unparseable},
        {"{}", item_reply_kind::malformed},
        {"[1, 2]", item_reply_kind::malformed},
        {"{\"other\": 1}", item_reply_kind::malformed},
        {"{\"item_get_response\": {}}", item_reply_kind::malformed},
        {"{\"item_get_response\": {\"item\": \"text\"}}", item_reply_kind::malformed},
        {"{\"error_response\": {\"code\": 7}}", item_reply_kind::malformed},
        {"{\"error_response\": {\"sub_msg\": \"\\u8bf7\\u7b49\\u5f85 3\"}}",
         item_reply_kind::service_error},
    };
    for (const auto& [body, kind] : cases) {
        mapped_reply m(body);
        EXPECT_EQ(m.reply.kind, kind) << body;
    }
    EXPECT_EQ(mapped_reply("{\"error_response\": {\"sub_msg\": \"\\u8bf7\\u7b49\\u5f85 3\"}}")
                  .reply.sub_msg,
              gbk("请等待 3"));
}

// One change to the minimal record that makes it unusable, and the reason the note gives.
struct broken_case {
    const char* name;
    std::function<void(cJSON* item)> change;
    const char* refusal;  // UTF-8
};

// The object takes over value. An existing key has to be replaced, because adding would append a
// second member of the same name, and the decoder lets the first one win, so the change would have
// no effect. A missing key has to be added, because cJSON's replace does nothing without one.
void set_member(cJSON* object, const char* key, cJSON* value) {
    if (cJSON_GetObjectItem(object, key))
        cJSON_ReplaceItemInObject(object, key, value);
    else
        cJSON_AddItemToObject(object, key, value);
}

cJSON* parse(const char* json) {
    return cJSON_Parse(json);
}

// The text is parsed when the change runs, so each run hands a new tree to the item. Only the
// pointer is captured, so skus_json must outlive the returned function, as a string literal does.
std::function<void(cJSON*)> set_skus(const char* skus_json) {
    return [skus_json](cJSON* i) { set_member(i, "skus", parse(skus_json)); };
}

TEST(map_item_record, missing_or_mistyped_required_keys_are_malformed_and_named) {
    // The message names the full path with the array index, as in skus.sku[1].quantity for the
    // second SKU. A null num is a wrong type, not a missing key. 1e300 is whole but far beyond an
    // integer's range and gets the same message as a fraction. In the first duplicate case SKUs 0
    // and 2 clash with another between them, so comparing neighbours wouldn't be enough. In the
    // second, "1:1;2:1" equals "2:1;1:1;" because pair order and a final semicolon don't count;
    // the message quotes the later spelling.
    const broken_case cases[] = {
        {"title missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "title"); },
         "宝贝数据缺少 title"},
        {"title a number", [](cJSON* i) { set_member(i, "title", cJSON_CreateNumber(1)); },
         "宝贝数据中 title 的类型不对"},
        {"cid a text", [](cJSON* i) { set_member(i, "cid", cJSON_CreateString("16")); },
         "宝贝数据中 cid 的类型不对"},
        {"cid a fraction", [](cJSON* i) { set_member(i, "cid", cJSON_CreateNumber(16.5)); },
         "宝贝数据中 cid 不是整数: 16.5"},
        {"location a text", [](cJSON* i) { set_member(i, "location", cJSON_CreateString("x")); },
         "宝贝数据中 location 的类型不对"},
        {"city a number",
         [](cJSON* i) {
             set_member(cJSON_GetObjectItem(i, "location"), "city", cJSON_CreateNumber(1));
         },
         "宝贝数据中 location.city 的类型不对"},
        {"num null", [](cJSON* i) { set_member(i, "num", cJSON_CreateNull()); },
         "宝贝数据中 num 的类型不对"},
        {"num a fraction", [](cJSON* i) { set_member(i, "num", cJSON_CreateNumber(1.5)); },
         "宝贝数据中 num 不是整数: 1.5"},
        {"num too large", [](cJSON* i) { set_member(i, "num", cJSON_CreateNumber(1e300)); },
         "宝贝数据中 num 不是整数: 1e+300"},
        {"valid_thru a text",
         [](cJSON* i) { set_member(i, "valid_thru", cJSON_CreateString("7")); },
         "宝贝数据中 valid_thru 的类型不对"},
        {"has_invoice a number",
         [](cJSON* i) { set_member(i, "has_invoice", cJSON_CreateNumber(1)); },
         "宝贝数据中 has_invoice 的类型不对"},
        {"desc a number", [](cJSON* i) { set_member(i, "desc", cJSON_CreateNumber(1)); },
         "宝贝数据中 desc 的类型不对"},
        {"props_name missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "props_name"); },
         "宝贝数据缺少 props_name"},
        {"property_alias missing",
         [](cJSON* i) { cJSON_DeleteItemFromObject(i, "property_alias"); },
         "宝贝数据缺少 property_alias"},
        {"num_iid missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "num_iid"); },
         "宝贝数据缺少 num_iid"},
        {"num_iid a text", [](cJSON* i) { set_member(i, "num_iid", cJSON_CreateString("12345")); },
         "宝贝数据中 num_iid 的类型不对"},
        {"image without url",
         [](cJSON* i) { set_member(i, "item_imgs", parse("{\"item_img\": [{\"u\": \"x\"}]}")); },
         "宝贝数据缺少 item_imgs.item_img[0].url"},
        {"image list not an array",
         [](cJSON* i) { set_member(i, "item_imgs", parse("{\"item_img\": {\"url\": \"x\"}}")); },
         "宝贝数据中 item_imgs.item_img 的类型不对"},
        {"property image without properties",
         [](cJSON* i) { set_member(i, "prop_imgs", parse("{\"prop_img\": [{\"url\": \"x\"}]}")); },
         "宝贝数据缺少 prop_imgs.prop_img[0].properties"},
        {"sku quantity a text",
         set_skus("{\"sku\": [{\"price\": \"1\", \"quantity\": \"2\", \"properties\": \"p\"}]}"),
         "宝贝数据中 skus.sku[0].quantity 的类型不对"},
        {"sku quantity a fraction",
         set_skus("{\"sku\": [{\"price\": \"1\", \"quantity\": 2, \"properties\": \"1:1\"},"
                  "{\"price\": \"1\", \"quantity\": 1.5, \"properties\": \"1:2\"}]}"),
         "宝贝数据中 skus.sku[1].quantity 不是整数: 1.5"},
        {"sku without price", set_skus("{\"sku\": [{\"quantity\": 2, \"properties\": \"p\"}]}"),
         "宝贝数据缺少 skus.sku[0].price"},
        {"two skus of one combination",
         set_skus("{\"sku\": [{\"price\": \"1\", \"quantity\": 2, \"properties\": \"1:1;2:1\"},"
                  "{\"price\": \"1\", \"quantity\": 3, \"properties\": \"1:2;2:1\"},"
                  "{\"price\": \"2\", \"quantity\": 4, \"properties\": \"1:1;2:1\"}]}"),
         "宝贝数据中 skus.sku 有重复的销售属性组合: 1:1;2:1"},
        {"one combination with its pairs in another order",
         set_skus("{\"sku\": [{\"price\": \"1\", \"quantity\": 2, \"properties\": \"1:1;2:1\"},"
                  "{\"price\": \"1\", \"quantity\": 3, \"properties\": \"2:1;1:1;\"}]}"),
         "宝贝数据中 skus.sku 有重复的销售属性组合: 2:1;1:1;"},
    };
    std::string minimal = read_fixture("minimal.json");
    for (const broken_case& c : cases) {
        // Parsed anew for each case so that changes don't pile up. The tree is then printed back
        // to text, so the altered reply passes through the same decoding as a real one.
        json_document document(cJSON_Parse(minimal.c_str()));
        cJSON* item =
            cJSON_GetObjectItem(cJSON_GetObjectItem(document.get(), "item_get_response"), "item");
        c.change(item);
        char* printed = cJSON_PrintUnformatted(document.get());
        mapped_reply m(printed);
        // The buffer was allocated by cJSON and is released with its own function. The constructor
        // received a std::string copy, so m doesn't need the buffer any more.
        cJSON_free(printed);
        // Still classified as an item: these faults are found by the mapping, not by the
        // classification.
        EXPECT_EQ(m.reply.kind, item_reply_kind::item) << c.name;
        EXPECT_EQ(m.mapped, 0) << c.name;
        EXPECT_EQ(m.note.refusal, gbk(c.refusal)) << c.name;
        EXPECT_EQ(item_record_note_text(m.note), gbk(c.refusal)) << c.name;
    }
}

TEST(map_item_record, skus_of_distinct_combinations_load) {
    // The same pairs in other SKUs, and a combination that is a part of another, are distinct.
    mapped_reply m(
        with_member("props",
                    "\"\", \"skus\": {\"sku\": [{\"price\": \"1\", \"quantity\": 2, "
                    "\"properties\": \"1:1;2:1\"},"
                    "{\"price\": \"1\", \"quantity\": 3, \"properties\": \"1:1\"},"
                    "{\"price\": \"1\", \"quantity\": 4, \"properties\": \"1:1;2:2\"}]}"));
    ASSERT_EQ(m.mapped, 1) << m.note.refusal;
    // Reads as price 1, quantity 2, pairs 1:1 and 2:1, then the next SKU. A build that dropped or
    // merged the shorter "1:1" would lose the middle entry.
    EXPECT_EQ(m.record.skuProps, "1:2::1:1;2:1;1:3::1:1;1:4::1:1;2:2;");
}

TEST(map_item_record, open_platform_answer_without_optional_members_gets_neutral_values) {
    // A seller's own system stores the answer with the fields it asked for only.
    mapped_reply m(read_fixture("open_platform.json"));
    ASSERT_EQ(m.reply.kind, item_reply_kind::item);
    ASSERT_EQ(m.mapped, 1) << m.note.refusal;
    const item_record& r = m.record;
    EXPECT_EQ(r.title, gbk("开放平台的宝贝"));
    EXPECT_EQ(r.location_state, "");
    EXPECT_EQ(r.location_city, "");
    EXPECT_EQ(r.valid_thru, 7);
    EXPECT_EQ(r.has_invoice, 0);
    EXPECT_EQ(r.has_warranty, 0);
    EXPECT_EQ(r.description, "");
    EXPECT_EQ(r.cateProps, "");
    EXPECT_EQ(r.inputPids, "");
    EXPECT_EQ(r.inputValues, "");
    EXPECT_EQ(r.skuProps, "10.00:3::1627207:28320;");
    // The order counts here, and the note text below lists the same names in the same order with
    // their defaults. A location that is missing altogether is one entry, although it leaves both
    // state and city empty.
    const std::vector<std::string> filled = {"location",     "valid_thru", "has_invoice",
                                             "has_warranty", "desc",       "props",
                                             "input_pids",   "input_str"};
    EXPECT_EQ(m.note.filled, filled);
    EXPECT_EQ(item_record_note_text(m.note),
              gbk("宝贝数据缺少可选项，已填默认值: location=\"\" valid_thru=7 has_invoice=false "
                  "has_warranty=false desc=\"\" props=\"\" input_pids=\"\" input_str=\"\""));

    // Null counts as lacking; a location without its city lacks only the city.
    mapped_reply partly(with_member("location", "{\"state\": \"Shanghai\"}, \"desc\": null"));
    ASSERT_EQ(partly.mapped, 1) << partly.note.refusal;
    EXPECT_EQ(partly.record.location_state, "Shanghai");
    EXPECT_EQ(partly.record.description, "");  // the first "desc" is null
    EXPECT_EQ(partly.note.filled, (std::vector<std::string>{"location.city", "desc"}));

    // A complete record lacks nothing and gives no line.
    mapped_reply full(read_fixture("full.json"));
    EXPECT_TRUE(full.note.filled.empty());
    EXPECT_EQ(item_record_note_text(full.note), "");
}

TEST(decode_item_reply, half_a_surrogate_pair_is_dropped_and_the_item_loads) {
    const std::pair<const char*, const char*> cases[] = {
        {"ab\\ud83d", "ab"},                // cut after the first half of an emoji
        {"\\ude00ab", "ab"},                // the second half alone
        {"a\\ud83d\\u0041b", "aAb"},        // a first half before a plain character
        {"a\\ud83d\\ud83d\\ude00b", "ab"},  // a first half before a whole pair
        {"a\\udbff\\\\udc00", "a\\udc00"},  // an escaped backslash is no second half
        {"\\ud800", ""},
    };
    for (const auto& [json_title, expected] : cases) {
        mapped_reply m(with_member("title", std::string("\"") + json_title + "\""));
        ASSERT_EQ(m.reply.kind, item_reply_kind::item) << json_title;
        ASSERT_EQ(m.mapped, 1) << json_title;
        EXPECT_EQ(m.record.title, expected) << json_title;
    }
}

TEST(map_item_record, optional_texts_of_another_type_count_as_absent) {
    std::string body = read_fixture("minimal.json");
    // The offset is counted back from the last brace of the body and must land inside the item,
    // right after its last member, because the inserted text starts with a comma. The layout at
    // the end of minimal.json matters for this, and the SKU test below relies on it too.
    body.replace(body.rfind('}') - 2, 0, ", \"features\": null, \"sell_point\": 5");
    mapped_reply m(body);
    ASSERT_EQ(m.mapped, 1);
    EXPECT_EQ(m.record.features, "");
    EXPECT_EQ(m.record.subtitle, "");
}

TEST(map_item_record, built_texts_grow_past_any_fixed_area) {
    std::string skus;
    // Every SKU gets its own second number (100000 + i), because two equal combinations would make
    // the mapping refuse the item. The entries come to 34 characters plus the digits of the
    // quantity, 74890 in all, well above the 49152 checked below.
    for (int i = 0; i < 2000; i++) {
        if (i) skus += ",";
        skus += "{\"price\": \"1.00\", \"quantity\": " + std::to_string(i) +
                ", \"properties\": \"1627207:" + std::to_string(100000 + i) + ";20509:28314\"}";
    }
    std::string body = read_fixture("minimal.json");
    body.replace(body.rfind('}') - 2, 0, ", \"skus\": {\"sku\": [" + skus + "]}");
    mapped_reply m(body);
    ASSERT_EQ(m.mapped, 1);
    EXPECT_GT(m.record.skuProps.size(), 49152u);
    // The last entry, for i = 1999, is 38 characters long, so finding it at size - 38 proves that
    // the text ends with it and wasn't cut.
    EXPECT_EQ(m.record.skuProps.rfind("1.00:1999::1627207:101999;20509:28314;"),
              m.record.skuProps.size() - 38);
}

TEST(cache_insert_item, mapped_record_round_trips_through_the_cache) {
    // Declared before the store, so the directory outlives it when the test ends.
    temp_dir dir;
    store items;
    ASSERT_EQ(items.open(dir.path.c_str()), 1);
    mapped_reply m(read_fixture("full.json"));
    ASSERT_EQ(m.mapped, 1);
    // The constructor of m has already taken the fixed clock out. It is set again because the
    // freshness check below compares at_time with the current time; with both at 1700000123 the
    // age is zero.
    clock_set_source(fixed_clock);
    EXPECT_EQ(store_insert_item(items, m.record), 1);
    std::string title, price;
    long long at_time = 0;
    ASSERT_EQ(store_lookup(items, "587654321098", &title, &price, &at_time), 1);
    EXPECT_EQ(title, gbk("夏季新款连衣裙 女"));
    EXPECT_EQ(at_time, 1700000123);
    EXPECT_EQ(store_is_fresh(at_time), 1);
    stored_item sources;
    ASSERT_EQ(store_read_item(items, "587654321098", &sources), 1);
    EXPECT_EQ(sources.picture, m.record.picture);
    EXPECT_EQ(sources.description, m.record.description);
    clock_set_source(nullptr);
    items.close();
}

TEST(find_bad_number, only_plain_decimal_numbers_pass) {
    struct number_case {
        const char* price;
        const char* item_weight;
        const char* bad;  // the column refused, or null
    };
    // Digits with at most one point, and digits on both sides of it, are accepted. An empty weight
    // passes while an empty price doesn't. Signs, exponents, units, quotes and control characters
    // are refused, and so is a text of 33 digits, although each character in it is a digit.
    const number_case cases[] = {
        {"12", "", nullptr},
        {"12.50", "0.5", nullptr},
        {"", "", "price"},
        {".5", "", "price"},
        {"1.", "", "price"},
        {"1.2.3", "", "price"},
        {"-1", "", "price"},
        {"1e5", "", "price"},
        {"12\t", "", "price"},
        {"12\"", "", "price"},
        {"123456789012345678901234567890123", "", "price"},
        {"12", "1kg", "item_weight"},
        {"12", "1\n2", "item_weight"},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " / " + c.item_weight);
        item_record record;
        record.price = c.price;
        record.item_weight = c.item_weight;
        const bad_number bad = find_bad_number(record);
        if (!c.bad) {
            EXPECT_EQ(bad.column, nullptr);
        } else {
            // Fatal, because the comparisons below make sense only when a column was reported.
            ASSERT_NE(bad.column, nullptr);
            EXPECT_STREQ(bad.column, c.bad);
            // The result points at the field inside record and not at a copy, so it can be used
            // only while the record lives. The first letter is enough to tell price from
            // item_weight; a case for a third column would need a different choice here.
            EXPECT_EQ(bad.value, c.bad[0] == 'p' ? &record.price : &record.item_weight);
        }
    }
}

}  // namespace
