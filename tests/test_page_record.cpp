// The page converter: every form of item page and answer into the record the loader maps, the
// traps of the marketplace's data (promotion prices, placeholder stock, names only in HTML,
// long aliases, municipalities), the charset of saved pages, and hostile values and sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "acquire/page_file.h"
#include "acquire/page_html.h"
#include "acquire/page_limits.h"
#include "acquire/page_place.h"
#include "acquire/page_record.h"
#include "acquire/page_text.h"
#include "support/recording_ports.h"
#include "support/temp_dir.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

// A file that cannot be read fails the test through EXPECT, but the function still returns and the
// caller goes on with whatever text there is.
std::string fixture(const std::string& name) {
    const std::string path = std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/" + name;
    std::string text, error;
    EXPECT_EQ(read_page_file(path.c_str(), &text, &error), 1) << path << ": " << error;
    return text;
}

std::string page(const std::string& name) {
    return fixture("pages/" + name);
}

// Passes a C string, so a NUL byte in the page would end the text there.
std::string utf8_of_gbk(const std::string& gbk_bytes) {
    return utf8_from_gbk(gbk_bytes.c_str());
}

// A text with its first `from` replaced by `to` (the fixture must hold it).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The converter's record, and the record as the loader maps it (texts in GBK).
struct converted {
    // Stays -1 until the converter has answered, apart from its 0 for a refusal and 1 for a
    // record.
    int result = -1;
    page_record record;
    item_record mapped;
    json_document document;

    explicit converted(const std::vector<std::string>& texts) {
        // The views only point into `texts`, which lives until the constructor returns even when
        // the caller passes a temporary list.
        std::vector<std::string_view> views(texts.begin(), texts.end());
        result = page_record_from_texts(views, &record);
        // After a refusal `mapped` keeps its defaults, so a test has to check result before it
        // reads any mapped field.
        if (result != 1) return;
        document = decode_item_reply(record.json.data(), record.json.size());
        item_reply_class reply = classify_item_reply(document.get());
        EXPECT_EQ(reply.kind, item_reply_kind::item);
        // EXPECT does not stop the constructor, so the mapping needs its own guard against a reply
        // that holds no item.
        if (reply.kind == item_reply_kind::item) {
            EXPECT_EQ(map_item_record(reply.item, &mapped), 1);
        }
    }
    // Matches on the kind and on a part of the text, so a test can name the telling words without
    // fixing the whole sentence.
    bool has(finding_kind kind, const std::string& part) const {
        for (const page_finding& f : record.findings)
            if (f.kind == kind && f.text.find(part) != std::string::npos) return true;
        return false;
    }
    std::string findings() const { return page_findings_line(record.findings); }
};

// What a form must give, in UTF-8.
struct form_case {
    const char* name;
    std::vector<std::string> files;
    page_form form;
    const char* id;
    const char* title;
    const char* price;
    long long num;
    const char* state;
    const char* city;
    const char* sku_props;
    const char* cate_props;
    const char* props_name;
    const char* picture;
    const char* prop_img;
    const char* alias;
    bool has_desc;
};

TEST(page_record, every_form_gives_the_record_the_loader_maps) {
    // sku_props holds price:stock::pairs for each SKU, and num is the sum of the stocks: 7+0+12+5
    // = 24 for the mobile page, 3+5+0+8 = 16 for Tmall. props_name holds pid:vid:property:value;
    // the older phone page names no property, so that field is empty there ("1627207:28320::白色").
    // Value ids can be negative, as -1001 on the Taobao page, whose alias also differs from its
    // name.
    const form_case cases[] = {
        {"mobile page with its live layer",
         {"mobile_page.html"},
         page_form::mobile_page,
         "700100200301",
         "夏季纯棉短袖T恤 男款宽松",
         "258.00",
         24,
         "广东",
         "东莞",
         "258.00:7::1627207:28320;20509:28314;258.00:0::1627207:28320;20509:28315;"
         "268.00:12::1627207:28341;20509:28314;268.00:5::1627207:28341;20509:28315;",
         "1627207:28320;1627207:28341;20509:28314;20509:28315",
         "1627207:28320:颜色分类:白色;1627207:28341:颜色分类:黑色;20509:28314:尺码:S;"
         "20509:28315:尺码:M",
         "https://img.alicdn.com/imgextra/i1/m1.jpg;https://img.alicdn.com/imgextra/i2/m2.jpg;",
         "1627207:28320|https://img.alicdn.com/imgextra/i3/white.jpg;"
         "1627207:28341|https://img.alicdn.com/imgextra/i3/black.jpg;",
         "1627207:28320:白色;1627207:28341:黑色;20509:28314:S;20509:28315:M",
         false},
        {"getdetail answer with its description",
         {"getdetail.json", "getdesc.json"},
         page_form::mobile_answer,
         "700100200302",
         "古法手工红糖 500g",
         "39.90",
         86,
         "上海",
         "上海",
         "",
         "",
         "",
         "https://img.alicdn.com/imgextra/i4/t1.jpg;",
         "",
         "",
         true},
        {"pcdetail answer",
         {"pcdetail.json"},
         page_form::pc_data_answer,
         "700100200306",
         "户外防风冲锋衣",
         "288.00",
         19,
         "浙江",
         "杭州",
         "288.00:9::1627207:3232483;298.00:10::1627207:3232484;",
         "1627207:3232483;1627207:3232484",
         "1627207:3232483:颜色分类:军绿色;1627207:3232484:颜色分类:深空灰",
         "https://img.alicdn.com/imgextra/i1/f1.jpg;https://img.alicdn.com/imgextra/i1/f2.jpg;",
         "",
         "1627207:3232483:军绿色;1627207:3232484:深空灰",
         false},
        {"older phone page",
         {"phone_old.html"},
         page_form::phone_page_old,
         "700100200303",
         "陶瓷马克杯 大容量",
         "45.00",
         30,
         "江西",
         "景德镇",
         "45.00:10::1627207:28320;49.00:20::1627207:28341;",
         "1627207:28320;1627207:28341",
         "1627207:28320::白色;1627207:28341::黑色",
         "https://img.alicdn.com/imgextra/o1.jpg;",
         "",
         "1627207:28320:白色;1627207:28341:黑色",
         false},
        {"Tmall PC page (GBK) with its desc script",
         {"tmall_pc.html", "tmall_desc.js"},
         page_form::tmall_pc_page,
         "700100200304",
         "羊毛混纺针织开衫 女",
         "258.00",
         16,
         "浙江",
         "",
         "258.00:3::1627207:28320;20509:28315;258.00:5::1627207:28320;20509:28316;"
         "268.00:0::1627207:28341;20509:28315;268.00:8::1627207:28341;20509:28316;",
         "1627207:28320;1627207:28341;20509:28315;20509:28316",
         "1627207:28320:颜色分类:月光白;1627207:28341:颜色分类:曜石黑;20509:28315:尺码:M;"
         "20509:28316:尺码:L & XL",
         "https://img.alicdn.com/bao/uploaded/i1/p1.jpg;https://img.alicdn.com/bao/uploaded/i2/"
         "p2.jpg;",
         "1627207:28320|https://img.alicdn.com/bao/uploaded/i3/c1.jpg;"
         "1627207:28341|https://img.alicdn.com/bao/uploaded/i3/c2.jpg;",
         "1627207:28320:月光白;1627207:28341:曜石黑;20509:28315:M;20509:28316:L & XL",
         true},
        {"Taobao PC page (GBK)",
         {"taobao_pc.html"},
         page_form::taobao_pc_page,
         "700100200305",
         "帆布双肩包 大容量 学生书包",
         "79.00",
         29,
         "",
         "",
         "79.00:25::1627207:3232483;89.00:4::1627207:-1001;",
         "1627207:3232483;1627207:-1001",
         "1627207:3232483:颜色分类:军绿色;1627207:-1001:颜色分类:自定义色",
         "https://gd1.alicdn.com/imgextra/i1/g1.jpg;https://gd1.alicdn.com/imgextra/i2/g2.jpg;",
         "1627207:3232483|https://gd2.alicdn.com/bao/uploaded/s1.jpg;",
         "1627207:3232483:军绿色;1627207:-1001:雾霾蓝",
         false},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        // All files of a case go into one conversion, because the description arrives in a file
        // separate from the item.
        for (const std::string& file : c.files) texts.push_back(page(file));
        converted m(texts);
        ASSERT_EQ(m.result, 1) << m.record.refusal;
        EXPECT_EQ(m.record.form, c.form);
        EXPECT_EQ(m.record.item_id, c.id);
        EXPECT_EQ(m.record.json.find('\n'), std::string::npos);  // one line
        const item_record& r = m.mapped;
        EXPECT_EQ(r.num_id, c.id);
        EXPECT_EQ(r.title, gbk(c.title));
        EXPECT_EQ(r.price, c.price);
        EXPECT_EQ(r.num, c.num);
        EXPECT_EQ(r.location_state, gbk(c.state));
        EXPECT_EQ(r.location_city, gbk(c.city));
        EXPECT_EQ(r.skuProps, c.sku_props);
        EXPECT_EQ(r.cateProps, c.cate_props);
        EXPECT_EQ(r.props_name, gbk(c.props_name));
        EXPECT_EQ(r.picture, c.picture);
        EXPECT_EQ(r.prop_img, c.prop_img);
        EXPECT_EQ(r.propAlias, gbk(c.alias));
        // Only the presence of a description is checked here; its text is compared in the next
        // test.
        EXPECT_EQ(!r.description.empty(), c.has_desc);
        // What no page carries gets its neutral value, and the findings say so.
        EXPECT_EQ(r.valid_thru, 7);
        EXPECT_EQ(r.has_invoice, 0);
        EXPECT_EQ(r.has_warranty, 0);
        EXPECT_EQ(r.inputPids, "");
        EXPECT_EQ(r.inputValues, "");
        for (const char* filled : {"valid_thru=7", "has_invoice=false", "has_warranty=false",
                                   "input_pids=\"\"", "input_str=\"\""})
            EXPECT_TRUE(m.has(finding_kind::filled, filled)) << filled << ": " << m.findings();
        // Has to hold in both directions: the lack is reported when there is no description, and
        // not reported when a second file supplied one.
        EXPECT_EQ(m.has(finding_kind::lacked, "描述 (desc)"), !c.has_desc) << m.findings();
    }
}

TEST(page_record, descriptions_and_answers_as_their_calls_give_them) {
    // The page and its description script are given together, as two texts of one item. Both files
    // are GBK or ASCII on disk, and the expected text is turned into GBK to match the mapped
    // record.
    converted tmall({page("tmall_pc.html"), page("tmall_desc.js")});
    ASSERT_EQ(tmall.result, 1);
    // The GBK desc script, its escaped quotes resolved.
    EXPECT_EQ(tmall.mapped.description,
              gbk("<p>羊毛混纺 柔软亲肤</p><p><img src=\"https://img.alicdn.com/imgextra/i1/"
                  "d1.jpg\" align=\"absmiddle\"></p><p>洗涤说明：'手洗'</p>"));
    // The address found in the page is noted even though the description itself was supplied.
    EXPECT_TRUE(tmall.has(finding_kind::note, "描述地址 //dsc.taobaocdn.com/"));

    converted answer({page("getdetail.json"), page("getdesc.json")});
    ASSERT_EQ(answer.result, 1);
    EXPECT_EQ(
        answer.mapped.description,
        gbk("<p>红糖 古法熬制</p><img src=\"https://img.alicdn.com/imgextra/i1/desc1.jpg\">"));
    // The mobile description is built from the same two files: its text goes into txt and its
    // picture into img, without the HTML tags.
    EXPECT_EQ(answer.mapped.wireless_desc,
              "<wapDesc><txt>" + gbk("古法熬制") +
                  "</txt><img>https://img.alicdn.com/imgextra/i1/desc1.jpg</img></wapDesc>");

    // The same answer as the page's JSONP call returns it.
    converted jsonp({"mtopjsonp3(" + page("getdetail.json") + ")"});
    ASSERT_EQ(jsonp.result, 1) << jsonp.record.refusal;
    EXPECT_EQ(jsonp.mapped.num_id, "700100200302");

    // A saved script of the page's own call is read as the page it came from.
    const std::string tmall_text = utf8_of_gbk(page("tmall_pc.html"));
    // Takes the text from the call up to the next closing tag, so no HTML is left around it. The
    // form must be recognised by the call alone.
    const size_t setup = tmall_text.find("TShop.Setup(");
    converted script({tmall_text.substr(setup, tmall_text.find("</script>", setup) - setup)});
    ASSERT_EQ(script.result, 1) << script.record.refusal;
    EXPECT_EQ(script.record.form, page_form::tmall_pc_page);
    EXPECT_EQ(script.mapped.num_id, "700100200304");

    // An answer that did not succeed (a security check) is named.
    converted failed(
        {"{\"api\":\"mtop.taobao.detail.getdetail\",\"v\":\"6.0\",\"ret\":"
         "[\"FAIL_SYS_USER_VALIDATE::被挤爆啦\"],\"data\":{}}"});
    EXPECT_EQ(failed.result, 0);
    EXPECT_NE(failed.record.refusal.find("答复未成功: FAIL_SYS_USER_VALIDATE::被挤爆啦"),
              std::string::npos)
        << failed.record.refusal;

    // A description alone is no item.
    converted description({page("getdesc.json")});
    EXPECT_EQ(description.result, 0);
    EXPECT_EQ(description.record.refusal, "没有宝贝数据");
}

// This form is already close to what the loader expects, so most of the checks concern fields that
// the answer leaves out. Each gets a neutral value, and a finding names the field together with
// that value.
TEST(page_record, open_platform_answer_passes_through_with_what_it_lacks_named) {
    converted m({fixture("items/open_platform.json")});
    ASSERT_EQ(m.result, 1) << m.record.refusal;
    EXPECT_EQ(m.record.form, page_form::open_platform);
    EXPECT_EQ(m.mapped.num_id, "520000000001");
    EXPECT_EQ(m.mapped.valid_thru, 7);
    for (const char* filled :
         {"location=\"\"", "valid_thru=7", "has_invoice=false", "has_warranty=false", "desc=\"\"",
          "props=\"\"", "input_pids=\"\"", "input_str=\"\""})
        EXPECT_TRUE(m.has(finding_kind::filled, filled)) << filled << ": " << m.findings();

    // As the loader would, a price that is no plain number refuses it.
    converted priced({replaced(fixture("items/open_platform.json"), "\"10.00\"", "\"10元\"")});
    EXPECT_EQ(priced.result, 0);
    EXPECT_EQ(priced.record.refusal, "price 不是数字: 10元");

    // An error answer is refused with the message it carries, unlike an answer in which no item
    // can be recognised.
    converted error({fixture("items/error.json")});
    EXPECT_EQ(error.result, 0);
    EXPECT_NE(error.record.refusal.find("答复是错误: 没有找到宝贝"), std::string::npos);
}

// The mobile page holds two layers of data that disagree. The record takes its price from the
// static layer and its stock from the live one, and a note names the live price that was left out.
TEST(page_record, listed_price_not_the_promotion_and_live_stock_not_the_placeholders) {
    converted m({page("mobile_page.html")});
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(m.mapped.price, "258.00");  // the live layer says 146.00: a promotion
    EXPECT_TRUE(m.has(finding_kind::note, "实时价 146.00 可能是促销价，未采用；标价 258.00"));
    // Live stock (7 0 12 5), not the static layer's 100/300; the item's num is their sum,
    // not the "0" key's 50 or 1200.
    EXPECT_EQ(m.mapped.num, 24);
    // Attributes without ids are named, not written as properties.
    EXPECT_TRUE(m.has(finding_kind::note, "品牌: 澜星; 材质: 棉100%"));
    EXPECT_EQ(m.mapped.cateProps.find("20000"), std::string::npos);

    // Tmall's PC page shows its promotion in the HTML; the record keeps reservePrice.
    converted tmall({page("tmall_pc.html")});
    ASSERT_EQ(tmall.result, 1);
    EXPECT_EQ(tmall.mapped.price, "258.00");

    // Without the live layer the static one's stock is all there is, and the findings say so.
    const std::string text = page("mobile_page.html");
    // Cuts the page just before the live layer's assignment and closes the script by hand, so the
    // static data before it is complete.
    const std::string without_live = text.substr(0, text.find("var _DATA_Mdskip")) + "</script>";
    converted static_only({without_live});
    ASSERT_EQ(static_only.result, 1) << static_only.record.refusal;
    // The prices equal those of the full page; only the stocks change, to 100 and 300. Their sum
    // gives the 800 below.
    EXPECT_EQ(static_only.mapped.skuProps,
              "258.00:100::1627207:28320;20509:28314;258.00:300::1627207:28320;20509:28315;"
              "268.00:100::1627207:28341;20509:28314;268.00:300::1627207:28341;20509:28315;");
    EXPECT_EQ(static_only.mapped.num, 800);
    EXPECT_TRUE(static_only.has(finding_kind::lacked, "实时层"));
    EXPECT_TRUE(static_only.has(finding_kind::lacked, "发货地"));  // delivery is in the live layer

    // Some SKUs missing from the live layer take the static stock, counted.
    converted partly({replaced(text, "\"4100004\": {\"quantity\": 5}", "\"x\": {}")});
    ASSERT_EQ(partly.result, 1);
    EXPECT_TRUE(partly.has(finding_kind::note, "1 个 SKU 的库存不在实时层，取自静态层"));
    // 319 in all: three live stocks and 300 from the static layer for the fourth SKU.
    EXPECT_EQ(partly.mapped.num, 7 + 0 + 12 + 300);
}

TEST(page_record, sale_property_names_only_in_the_html) {
    // Without its lists the Tmall page names its values by skuList only, and no property.
    std::string text = utf8_of_gbk(page("tmall_pc.html"));
    // Erases everything from the first property list through the last closing tag; the 5 is the
    // length of "</dl>". The scripts with the item's data stay in the text.
    const size_t first = text.find("<dl class=\"tb-prop");
    const size_t last = text.rfind("</dl>") + 5;
    text.erase(first, last - first);
    converted m({text});
    ASSERT_EQ(m.result, 1) << m.record.refusal;
    // The property field between the two colons is empty. The last value reads L here but "L & XL"
    // with the lists present, so a name in the HTML wins over the one in skuList.
    EXPECT_EQ(m.mapped.props_name, gbk("1627207:28320::月光白;1627207:28341::曜石黑;20509:28315::M;"
                                       "20509:28316::L"));
    // The pictures of the values come from the same lists and are gone with them.
    EXPECT_EQ(m.mapped.prop_img, "");
    EXPECT_TRUE(m.has(finding_kind::lacked, "销售属性名称"));
}

TEST(page_record, a_page_saved_again_as_utf8_keeps_its_gbk_meta_and_reads_the_same) {
    const std::string gbk_page = page("tmall_pc.html");
    // The characters are the same and only the bytes change, so the meta now names the wrong
    // charset.
    const std::string resaved = utf8_of_gbk(gbk_page);
    ASSERT_NE(resaved.find("charset=gbk"), std::string::npos);
    EXPECT_EQ(decide_page_charset(gbk_page), page_charset::gbk);
    EXPECT_EQ(decide_page_charset(resaved), page_charset::utf8);
    converted original({gbk_page}), again({resaved});
    ASSERT_EQ(original.result, 1);
    ASSERT_EQ(again.result, 1);
    // Comparing the whole JSON covers every field at once, including those no other line of this
    // test looks at.
    EXPECT_EQ(again.record.json, original.record.json);
    EXPECT_EQ(again.mapped.title, gbk("羊毛混纺针织开衫 女"));
}

TEST(page_text, charset_by_the_bytes_then_the_meta) {
    const std::string gbk_text = gbk("宝贝");
    struct charset_case {
        const char* name;
        std::string bytes;
        page_charset expected;
    };
    // Bytes that are valid UTF-8 win over any meta. Otherwise the meta only chooses between GBK
    // and GB18030, and a utf-8 meta that the bytes contradict leaves GBK. In the last row the meta
    // begins right after the scanned head, so its GB18030 has no effect.
    const charset_case cases[] = {
        {"ASCII", "<html>plain</html>", page_charset::utf8},
        {"UTF-8 under a gbk meta", "<meta charset=\"gbk\">宝贝", page_charset::utf8},
        {"GBK under a gbk meta", "<meta charset=\"gbk\">" + gbk_text, page_charset::gbk},
        {"GBK under a utf-8 meta", "<meta charset=\"utf-8\">" + gbk_text, page_charset::gbk},
        {"GBK without a meta", gbk_text, page_charset::gbk},
        {"GB18030",
         "<META http-equiv=Content-Type content='text/html; CHARSET=GB18030'>" + gbk_text,
         page_charset::gb18030},
        {"a meta past the head",
         std::string(PAGE_META_SCAN_BYTES, ' ') + "<meta charset=\"gb18030\">" + gbk_text,
         page_charset::gbk},
    };
    for (const charset_case& c : cases)
        EXPECT_EQ(decide_page_charset(c.bytes), c.expected) << c.name;

    // Not UTF-8: an overlong form, a surrogate, past U+10FFFF, a cut sequence.
    for (const char* bytes : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE5\xAE", "\xFF"}) {
        bool non_ascii = false;
        EXPECT_FALSE(is_utf8_text(bytes, &non_ascii)) << bytes;
    }
    bool non_ascii = false;
    // The other side of those limits: a four-byte character and U+FFFF, the highest value three
    // bytes can hold, are both accepted.
    EXPECT_TRUE(is_utf8_text("\xF0\x9F\x98\x80 \xEF\xBF\xBF", &non_ascii));
    EXPECT_TRUE(non_ascii);

    // GBK bytes that are no character are dropped; a UTF-8 mark is removed.
    EXPECT_EQ(page_text_utf8(gbk_text + "\xFF" + "x", page_charset::gbk), "宝贝x");
    EXPECT_EQ(page_text_utf8("\xEF\xBB\xBF{}", page_charset::utf8), "{}");
}

TEST(page_place, shipping_place_split_at_its_province) {
    // Each row is the place, then its state and city. Endings such as 省, 市 and 自治区 are dropped. A
    // municipality is its own city, and a district after it is lost: 北京市朝阳区 gives 北京 twice. A
    // province alone has no city, and a place outside the list gives neither.
    const std::vector<std::vector<std::string>> cases = {
        {"广东东莞", "广东", "东莞"},
        {"上海", "上海", "上海"},
        {"北京市朝阳区", "北京", "北京"},
        {"广东省深圳市", "广东", "深圳"},
        {"浙江", "浙江", ""},
        {"内蒙古自治区呼和浩特市", "内蒙古", "呼和浩特"},
        {"新疆维吾尔自治区乌鲁木齐", "新疆", "乌鲁木齐"},
        {"香港", "香港", ""},
        {"日本", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const page_place place = split_page_place(c[0]);
        EXPECT_EQ(place.state, c[1]) << c[0];
        EXPECT_EQ(place.city, c[2]) << c[0];
    }
    // An unknown place is named, and the record has none.
    converted m({replaced(page("mobile_page.html"), "广东东莞", "海外仓")});
    ASSERT_EQ(m.result, 1);
    EXPECT_EQ(m.mapped.location_state, "");
    // The note keeps the original text, since the empty field alone would not show what the page
    // said.
    EXPECT_TRUE(m.has(finding_kind::note, "发货地不认识: 海外仓"));
}

// A mobile page whose one sale property has a value per name (each its own alias).
std::string mobile_page_with_values(const std::vector<std::string>& names) {
    std::string values, skus, info;
    for (size_t i = 0; i < names.size(); i++) {
        // Counting from 100000 keeps each vid at six digits, so each alias starts with the same
        // number of bytes; names_of_alias_bytes depends on that.
        const std::string vid = std::to_string(100000 + i), sku = std::to_string(5000000 + i);
        values += std::string(i ? "," : "") + "{\"vid\": \"" + vid + "\", \"name\": \"" + names[i] +
                  "\"}";
        skus += std::string(i ? "," : "") + "{\"skuId\": \"" + sku +
                "\", \"propPath\": \"1627207:" + vid + "\"}";
        // Each entry starts with a comma because the "0" entry is always written before the list.
        info += ",\"" + sku + "\": {\"quantity\": 1, \"price\": {\"priceText\": \"9.00\"}}";
    }
    return "<script>var _DATA_Detail = {\"item\": {\"itemId\": \"1\", \"title\": \"t\", "
           "\"categoryId\": \"2\"}, \"skuBase\": {\"props\": [{\"pid\": \"1627207\", \"name\": "
           "\"颜色\", \"values\": [" +
           values + "]}], \"skus\": [" + skus +
           "]}, \"mock\": {\"price\": {\"price\": {\"priceText\": \"9.00\"}}, \"skuCore\": "
           "{\"sku2info\": {\"0\": {\"quantity\": 1}" +
           info + "}}}};</script>";
}

// Names whose aliases "1627207:1000NN:NAME" joined by ";" take exactly `bytes` GBK bytes.
std::vector<std::string> names_of_alias_bytes(size_t bytes) {
    std::vector<std::string> names;
    size_t total = 0;
    const size_t entry = std::string("1627207:100000:").size() + 20;  // ten characters of two
    // Leaves room for this entry and another of the same size, each with a separator. When the
    // loop has run, the last name therefore still gets at least 21 bytes and is longer than the
    // others.
    while (total + entry + 1 + entry + 1 < bytes) {
        names.push_back("颜色颜色颜色颜色" + std::string("色") + std::to_string(names.size() % 10) +
                        "x");  // 9 characters and 2 ASCII: 20 bytes
        // The first entry has no separator before it; the size is read after the push, so it is 1
        // for that entry.
        total += entry + (names.size() > 1 ? 1 : 0);
    }
    const size_t rest = bytes - total - (names.empty() ? 0 : 1) - 15;
    names.push_back(std::string(rest, 'x'));
    return names;
}

TEST(page_record, aliases_kept_to_511_bytes_those_equal_to_their_names_first) {
    // Exactly at the limit nothing may be dropped, and no note may claim so.
    converted at_limit({mobile_page_with_values(names_of_alias_bytes(PAGE_PROP_ALIAS_MAX_BYTES))});
    ASSERT_EQ(at_limit.result, 1) << at_limit.record.refusal;
    EXPECT_EQ(at_limit.mapped.propAlias.size(), PAGE_PROP_ALIAS_MAX_BYTES);
    EXPECT_FALSE(at_limit.has(finding_kind::note, "别名超过"));

    // One byte too many. A whole alias goes, never part of one, so the result ends well below the
    // limit.
    const std::vector<std::string> names = names_of_alias_bytes(PAGE_PROP_ALIAS_MAX_BYTES + 1);
    converted past({mobile_page_with_values(names)});
    ASSERT_EQ(past.result, 1);
    EXPECT_LE(past.mapped.propAlias.size(), PAGE_PROP_ALIAS_MAX_BYTES);
    // The last name is plain ASCII, so it can be searched for in the GBK text without conversion.
    EXPECT_EQ(past.mapped.propAlias.find(names.back()), std::string::npos);  // the last went
    EXPECT_TRUE(past.has(finding_kind::note, "删去与名称相同的别名 1 个")) << past.findings();
    // The values and their names stay whole; only the aliases are shortened.
    EXPECT_NE(past.mapped.props_name.find(names.back()), std::string::npos);

    // Aliases of the seller's own (unlike their names) go only when the others are not enough.
    std::string taobao = utf8_of_gbk(page("taobao_pc.html"));
    // The value alone fills the limit, so with its pid:vid prefix this alias cannot fit even when
    // it is the only one left.
    const std::string long_alias(PAGE_PROP_ALIAS_MAX_BYTES, 'a');
    taobao = replaced(taobao, "\"1627207:-1001\": \"雾霾蓝\"",
                      "\"1627207:-1001\": \"" + long_alias + "\"");
    // The text was turned into UTF-8 above, so its meta is changed to agree with it.
    taobao = replaced(taobao, "charset=\"gbk\"", "charset=\"utf-8\"");
    converted own({taobao});
    ASSERT_EQ(own.result, 1) << own.record.refusal;
    // The alias equal to its name goes first; that is not enough, so the seller's own goes too and
    // nothing remains.
    EXPECT_EQ(own.mapped.propAlias, "");
    EXPECT_TRUE(own.has(finding_kind::note, "删去与名称相同的别名 1 个"));
    // The seller's alias stands nowhere else in the record, so the note quotes it in full, whereas
    // the other kind is only counted.
    EXPECT_TRUE(own.has(finding_kind::note, "删去: 1627207:-1001:" + long_alias));
}

struct hostile_case {
    const char* name;
    // `from` has to occur in the page; its first occurrence is the one changed.
    std::string from, to;  // a change to the mobile page
    const char* refusal;   // part of the refusal; null when the item loads
};

TEST(page_record, values_out_of_range_are_refused_and_named) {
    const std::string base = page("mobile_page.html");
    // The key that follows is part of the search text, so the change lands on the item's price and
    // not on a SKU priced 258.00. The line break and spaces have to match the fixture exactly.
    const std::string price =
        "\"price\": {\"price\": {\"priceText\": \"258.00\"}},\n      \"skuCore\"";
    const auto item_price = [&](const std::string& p) {
        return "\"price\": {\"price\": {\"priceText\": \"" + p + "\"}},\n      \"skuCore\"";
    };
    // The comma after the number ties the match to the live entry of this SKU, whose stock is 7.
    const std::string stock = "\"4100001\": {\"quantity\": 7,";
    const auto stock_of = [](const std::string& q) {
        return "\"4100001\": {\"quantity\": " + q + ",";
    };
    // Each limit is tried on both sides: ids of 15 and 16 digits, prices at and just past 0.01 and
    // 100000000.00. The other SKUs hold 0+12+5 = 17, so a stock of 999970 sums to 999987 and
    // loads, while 999999 sums to 1000016 and is refused. In the last row the pairs are swapped,
    // which still makes the same combination as the first SKU.
    const hostile_case cases[] = {
        {"id with a letter", "\"itemId\": \"700100200301\"", "\"itemId\": \"7001a\"",
         "宝贝 ID 不是数字: 7001a"},
        {"id of 15 digits", "\"itemId\": \"700100200301\"", "\"itemId\": \"123456789012345\"",
         nullptr},
        {"id of 16 digits", "\"itemId\": \"700100200301\"", "\"itemId\": \"1234567890123456\"",
         "宝贝 ID 不是数字: 1234567890123456"},
        {"no id", "\"itemId\": \"700100200301\",", "", "页面数据中没有宝贝 ID"},
        {"no title", "\"title\": \"夏季纯棉短袖T恤 男款宽松\",", "", "页面数据中没有标题"},
        {"category with a sign", "\"categoryId\": \"50000436\"", "\"categoryId\": \"-5\"",
         "类目 ID 不是数字: -5"},
        {"price 0.00", price, item_price("0.00"), "价格不在 0.01 到 100000000.00 之间"},
        {"price 0.01", price, item_price("0.01"), nullptr},
        {"price 100000000.00", price, item_price("100000000.00"), nullptr},
        {"price 100000000.01", price, item_price("100000000.01"), "100000000.01"},
        {"price of three decimals", price, item_price("1.005"), "1.005"},
        {"price in words", price, item_price("面议"), "面议"},
        {"stock 999999", stock, stock_of("999970"), nullptr},
        {"stock 1000000", stock, stock_of("1000000"), "SKU 4100001 的库存不在 0 到 999999"},
        {"stock with a fraction", stock, stock_of("1.5"), "1.5"},
        {"stock negative", stock, stock_of("-1"), "-1"},
        {"stock sum past 999999", stock, stock_of("999999"), "库存合计 1000016 超过 999999"},
        {"property id with a letter", "\"pid\": \"20509\"", "\"pid\": \"x9\"",
         "销售属性的 ID 不是数字: x9"},
        {"SKU of a pair that is none", "\"propPath\": \"1627207:28320;20509:28314\"",
         "\"propPath\": \"1627207\"", "SKU 的属性不是 pid:vid: 1627207"},
        {"two SKUs of one combination", "\"propPath\": \"1627207:28320;20509:28315\"",
         "\"propPath\": \"20509:28314;1627207:28320\"", "有重复的销售属性组合"},
    };
    for (const hostile_case& c : cases) {
        converted m({replaced(base, c.from, c.to)});
        // A null refusal marks a value just inside its range, which must load; its row ends here
        // because there is no message to compare.
        if (!c.refusal) {
            EXPECT_EQ(m.result, 1) << c.name << ": " << m.record.refusal;
            continue;
        }
        // EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(m.result, 0) << c.name;
        EXPECT_NE(m.record.refusal.find(c.refusal), std::string::npos)
            << c.name << ": " << m.record.refusal;
    }
}

TEST(page_record, pages_without_data_cut_short_or_too_large_are_refused) {
    converted none({page("no_data.html")});
    EXPECT_EQ(none.result, 0);
    EXPECT_NE(none.record.refusal.find("页面中没有宝贝数据"), std::string::npos);

    // Cut inside the model: the page says where its data stops.
    const std::string text = page("mobile_page.html");
    // The cut falls three bytes into each piece: inside a key, inside a price, inside another key,
    // and after the first character of 男款 in the title.
    for (const char* inside : {"\"skuBase\"", "258.00", "\"images\": [", "男款"}) {
        converted cut({text.substr(0, text.find(inside) + 3)});
        EXPECT_EQ(cut.result, 0) << inside;
        // The refusal names the variable and the byte where reading stopped, so a half-saved page
        // can be told from one without any item data.
        EXPECT_NE(cut.record.refusal.find("_DATA_Detail: 第 "), std::string::npos)
            << cut.record.refusal;
        EXPECT_NE(cut.record.refusal.find("字节处数据不完整"), std::string::npos)
            << cut.record.refusal;
    }

    // The page at the size limit is read; one byte more is refused whole.
    const std::string padded = text + std::string(PAGE_TEXT_MAX_BYTES - text.size(), ' ');
    converted at_limit({padded});
    EXPECT_EQ(at_limit.result, 1) << at_limit.record.refusal;
    converted past({padded + " "});
    EXPECT_EQ(past.result, 0);
    EXPECT_NE(past.record.refusal.find("超过 10 MiB"), std::string::npos) << past.record.refusal;
}

TEST(page_record, a_marker_is_tried_a_bounded_number_of_times) {
    const std::string text = page("mobile_page.html");
    // The value after the colon is empty, which the reader refuses, so each copy uses up one try.
    const std::string broken = "<script>var _DATA_Detail = {\"item\": ;</script>\n";
    std::string tries_left, too_many;
    // Leaves one try over, and the good page appended below takes it. With one more broken copy
    // the tries run out before the good page is reached.
    for (int i = 0; i + 1 < PAGE_MARKER_TRIES; i++) tries_left += broken;
    too_many = tries_left + broken;
    EXPECT_EQ(converted({tries_left + text}).result, 1);
    converted past({too_many + text});
    EXPECT_EQ(past.result, 0);
    // The refusal reports why the tries failed and not that the page has no data.
    EXPECT_NE(past.record.refusal.find("不是预期的字符"), std::string::npos) << past.record.refusal;
    // Mentions that are no assignment do not count.
    EXPECT_EQ(converted({std::string(100, ' ') + "if (_DATA_Detail) {} x = _DATA_Detail == 1;" +
                         tries_left + text})
                  .result,
              1);
}

TEST(page_html, lists_thumbnails_and_addresses) {
    // The picture in data-src wins over the one in src. Lists inside a script text or an HTML
    // comment are no properties. A value is named by its span before its title, by its title
    // before the link's text, and by its own text last; the 已选中 mark stays out. The stray "<" at
    // the end must not upset the scan.
    const page_html_facts facts = read_page_html(
        "<ul id=\"J_UlThumb\"><li><img src='//a/1.jpg_60x60q90.jpg'></li>"
        "<li><img data-src=\"//a/2.png_50x50.png\" src=\"//a/s.gif\"></li></ul>"
        "<script>var s = '<ul data-property=\"x\"><li data-value=\"9:9\">no</li></ul>';</script>"
        "<!-- <ul data-property=\"y\"> -->"
        "<ul class=a data-property=\"颜色&amp;款式\">"
        "<li data-value=\"1:2\" title=\"T\"><a style=\"background:url('//a/c.jpg_30x30.jpg')\">"
        "<span> 红 色 </span></a><i>已选中</i></li>"
        "<li data-value=\"1:3\" title=\"蓝&#33394;\"><a>x</a></li>"
        "<li data-value=\"1:4\">  只有 &lt;文字&gt; </li></ul> a < b");
    ASSERT_EQ(facts.thumbnails, (std::vector<std::string>{"//a/1.jpg", "//a/2.png"}));
    ASSERT_EQ(facts.properties.size(), 1u);
    EXPECT_EQ(facts.properties[0].name, "颜色&款式");
    const auto& values = facts.properties[0].values;
    // The count has to stop the test when wrong, since the lines below index three values.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].pid_vid, "1:2");
    EXPECT_EQ(values[0].name, "红 色");
    EXPECT_EQ(values[0].image, "//a/c.jpg");
    EXPECT_EQ(values[1].name, "蓝色");
    EXPECT_EQ(values[2].name, "只有 <文字>");

    // A size is removed only when it follows a complete picture name in the last part of the
    // address, together with what comes after it, such as "_.webp". A suffix without a width and
    // height, like _big, stays.
    const std::pair<const char*, const char*> addresses[] = {
        {"//x/a.jpg_60x60q90.jpg", "//x/a.jpg"},
        {"//x/a.jpg_60x60.jpg_.webp", "//x/a.jpg"},
        {"//x/a.png_430x430q90", "//x/a.png"},
        {"//x/a_b.jpg", "//x/a_b.jpg"},
        {"//x/a.jpg_big.jpg", "//x/a.jpg_big.jpg"},
        {"//x/a_60x60.jpg", "//x/a_60x60.jpg"},  // no picture before the suffix
        {"//x_1x1.jpg/a.jpg", "//x_1x1.jpg/a.jpg"},
    };
    for (const auto& [address, expected] : addresses)
        EXPECT_EQ(without_size_suffix(address), expected) << address;
    // Decimal 23453 and hex 5B9D are the same character, 宝. An unknown name, the number 0 and a
    // lone ampersand stay as they were written.
    EXPECT_EQ(html_unescape("&amp;&lt;&gt;&quot;&apos;&#39;&nbsp;&#x5B9D;&#23453;&bogus;&#0;&"),
              "&<>\"'' 宝宝&bogus;&#0;&");
}

TEST(read_page_file, only_regular_files_within_the_limit) {
    temp_dir dir;
    std::string text, error;
    // The limit itself is allowed, and the file one byte larger is refused with a message of its
    // own.
    const std::string at_limit = dir.write("limit.html", std::string(PAGE_TEXT_MAX_BYTES, 'x'));
    EXPECT_EQ(read_page_file(at_limit.c_str(), &text, &error), 1);
    EXPECT_EQ(text.size(), PAGE_TEXT_MAX_BYTES);
    const std::string past = dir.write("past.html", std::string(PAGE_TEXT_MAX_BYTES + 1, 'x'));
    EXPECT_EQ(read_page_file(past.c_str(), &text, &error), 0);
    EXPECT_EQ(error, "超过 10 MiB");
    const std::string fifo = dir.file("fifo");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_page_file(fifo.c_str(), &text, &error), 0);  // refused, not waited on
    EXPECT_EQ(error, "不是普通文件");
    // A directory is refused with the same message as the pipe, because both fail the test for a
    // regular file.
    EXPECT_EQ(read_page_file(dir.path.c_str(), &text, &error), 0);
    EXPECT_EQ(error, "不是普通文件");
    EXPECT_EQ(read_page_file(dir.file("missing").c_str(), &text, &error), 0);
    // A failure to open carries the system's own error text and not a message of the reader.
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
