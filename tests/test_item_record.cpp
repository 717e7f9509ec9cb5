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

time_t fixed_clock() {
    return 1700000123;
}

// Decodes, classifies and maps one reply body; kind and record for the checks.
struct mapped_reply {
    json_document document;
    item_reply_class reply{item_reply_kind::unparseable, nullptr, {}};
    item_record record;
    int mapped = -1;  // -1: not an item

    explicit mapped_reply(const std::string& body) {
        clock_set_source(fixed_clock);
        document = decode_item_reply(body.data(), body.size());
        reply = classify_item_reply(document.get());
        if (reply.kind == item_reply_kind::item) mapped = map_item_record(reply.item, &record);
        clock_set_source(nullptr);
    }
};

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
    EXPECT_EQ(r.prop_img,
              "1627207:28320|https://img.alicdn.com/w.jpg;"
              "1627207:28341|https://img.alicdn.com/k.jpg;");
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
    EXPECT_EQ(r.has_invoice, 0);
    EXPECT_EQ(r.has_warranty, 1);
    EXPECT_EQ(r.num_id, "12345");
}

TEST(map_item_record, webp_suffix_removed_from_description) {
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
    // Whole ids take a shortcut past the C library's "%0.0lf"; both must print the same.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},      {"-0", "-0"},       {"12345", "12345"},
        {"1e3", "1000"}, {"2.5", "2"},       {"3.5", "4"},
        {"0.4", "0"},    {"1234.9", "1235"}, {"999999999999999", "999999999999999"},
    };
    std::string minimal = read_fixture("minimal.json");
    const std::string id = "\"num_iid\": 12345";
    for (const auto& [json_id, expected] : cases) {
        std::string body = minimal;
        body.replace(body.find(id), id.size(), std::string("\"num_iid\": ") + json_id);
        mapped_reply m(body);
        ASSERT_EQ(m.mapped, 1) << json_id;
        EXPECT_EQ(m.record.num_id, expected) << json_id;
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

// One change to the minimal record that makes it unusable.
struct broken_case {
    const char* name;
    std::function<void(cJSON* item)> change;
};

void set_member(cJSON* object, const char* key, cJSON* value) {
    if (cJSON_GetObjectItem(object, key))
        cJSON_ReplaceItemInObject(object, key, value);
    else
        cJSON_AddItemToObject(object, key, value);
}

cJSON* parse(const char* json) {
    return cJSON_Parse(json);
}

TEST(map_item_record, missing_or_mistyped_required_keys_are_malformed) {
    const broken_case cases[] = {
        {"title missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "title"); }},
        {"title a number", [](cJSON* i) { set_member(i, "title", cJSON_CreateNumber(1)); }},
        {"cid a text", [](cJSON* i) { set_member(i, "cid", cJSON_CreateString("16")); }},
        {"location missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "location"); }},
        {"city missing",
         [](cJSON* i) { cJSON_DeleteItemFromObject(cJSON_GetObjectItem(i, "location"), "city"); }},
        {"num null", [](cJSON* i) { set_member(i, "num", cJSON_CreateNull()); }},
        {"num too large", [](cJSON* i) { set_member(i, "num", cJSON_CreateNumber(1e300)); }},
        {"has_invoice a number",
         [](cJSON* i) { set_member(i, "has_invoice", cJSON_CreateNumber(1)); }},
        {"desc missing", [](cJSON* i) { cJSON_DeleteItemFromObject(i, "desc"); }},
        {"property_alias missing",
         [](cJSON* i) { cJSON_DeleteItemFromObject(i, "property_alias"); }},
        {"num_iid a text", [](cJSON* i) { set_member(i, "num_iid", cJSON_CreateString("12345")); }},
        {"num_iid negative", [](cJSON* i) { set_member(i, "num_iid", cJSON_CreateNumber(-5)); }},
        {"num_iid sixteen digits",
         [](cJSON* i) { set_member(i, "num_iid", cJSON_CreateNumber(1e15)); }},
        {"num_iid printed with sixteen digits",
         [](cJSON* i) { set_member(i, "num_iid", cJSON_CreateNumber(999999999999999.5)); }},
        {"image without url",
         [](cJSON* i) { set_member(i, "item_imgs", parse("{\"item_img\": [{\"u\": \"x\"}]}")); }},
        {"image list not an array",
         [](cJSON* i) { set_member(i, "item_imgs", parse("{\"item_img\": {\"url\": \"x\"}}")); }},
        {"property image without properties",
         [](cJSON* i) { set_member(i, "prop_imgs", parse("{\"prop_img\": [{\"url\": \"x\"}]}")); }},
        {"sku quantity a text",
         [](cJSON* i) {
             set_member(i, "skus",
                        parse("{\"sku\": [{\"price\": \"1\", \"quantity\": \"2\", "
                              "\"properties\": \"p\"}]}"));
         }},
        {"sku without price",
         [](cJSON* i) {
             set_member(i, "skus", parse("{\"sku\": [{\"quantity\": 2, \"properties\": \"p\"}]}"));
         }},
    };
    std::string minimal = read_fixture("minimal.json");
    for (const broken_case& c : cases) {
        json_document document(cJSON_Parse(minimal.c_str()));
        cJSON* item =
            cJSON_GetObjectItem(cJSON_GetObjectItem(document.get(), "item_get_response"), "item");
        c.change(item);
        char* printed = cJSON_PrintUnformatted(document.get());
        mapped_reply m(printed);
        cJSON_free(printed);
        EXPECT_EQ(m.reply.kind, item_reply_kind::item) << c.name;
        EXPECT_EQ(m.mapped, 0) << c.name;
    }
}

TEST(map_item_record, optional_texts_of_another_type_count_as_absent) {
    std::string body = read_fixture("minimal.json");
    body.replace(body.rfind('}') - 2, 0, ", \"features\": null, \"sell_point\": 5");
    mapped_reply m(body);
    ASSERT_EQ(m.mapped, 1);
    EXPECT_EQ(m.record.features, "");
    EXPECT_EQ(m.record.subtitle, "");
}

TEST(map_item_record, built_texts_grow_past_any_fixed_area) {
    std::string skus;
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
    EXPECT_EQ(m.record.skuProps.rfind("1.00:1999::1627207:101999;20509:28314;"),
              m.record.skuProps.size() - 38);
}

TEST(cache_insert_item, mapped_record_round_trips_through_the_cache) {
    temp_dir dir;
    store items;
    ASSERT_EQ(items.open(dir.path.c_str()), 1);
    mapped_reply m(read_fixture("full.json"));
    ASSERT_EQ(m.mapped, 1);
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
            ASSERT_NE(bad.column, nullptr);
            EXPECT_STREQ(bad.column, c.bad);
            EXPECT_EQ(bad.value, c.bad[0] == 'p' ? &record.price : &record.item_weight);
        }
    }
}

}  // namespace
