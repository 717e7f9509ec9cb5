// The page source without a browser: which page a visit has reached, when its data is whole,
// the loader's reply of what it collected, the answers of the offscreen browser program read as
// outside bytes, and the pace and time-out it takes from the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/page_file.h"
#include "acquire/page_limits.h"
#include "acquire/page_source.h"
#include "acquire/page_visit.h"
#include "acquire/page_visit_wire.h"
#include "common/settings.h"
#include "util/gbk.h"

namespace {

std::string page(const std::string& name) {
    const std::string path = std::string(BAOBEI_SOURCE_DIR) + "/tests/fixtures/pages/" + name;
    std::string text, error;
    EXPECT_EQ(read_page_file(path.c_str(), &text, &error), 1) << path << ": " << error;
    return text;
}

std::string utf8(const std::string& gbk_text) {
    return utf8_from_gbk(gbk_text.c_str());
}

TEST(classify_visited_page, the_item_page_the_blank_page_and_the_users) {
    const std::string sec = "https://sec.taobao.com/";
    struct page_case {
        const char* address;
        visited_page expected;
    };
    const page_case cases[] = {
        {"https://item.taobao.com/item.htm?id=608", visited_page::item},
        {"https://detail.tmall.com/item.htm?spm=a1&id=608&skuId=9#detail", visited_page::item},
        {"https://h5.m.taobao.com/awp/core/detail.htm?itemId=608", visited_page::item},
        {"http://127.0.0.1:8765/item.htm?id=608", visited_page::item},
        {"ABOUT:BLANK", visited_page::blank},
        {"https://item.taobao.com/item.htm?id=6080", visited_page::user},  // another item
        {"https://item.taobao.com/item.htm?xid=608", visited_page::user},
        {"https://item.taobao.com/item.htm#id=608", visited_page::user},
        {"https://login.taobao.com/member/login.jhtml?redirectURL=https%3A%2F%2Fitem.taobao.com"
         "%2Fitem.htm%3Fid%3D608",
         visited_page::user},
        {"http://127.0.0.1:8765/login.html?back=%2Fitem.htm%3Fid%3D608", visited_page::user},
        {"https://sec.taobao.com/query.htm?id=608", visited_page::user},  // under the prefix
    };
    for (const page_case& c : cases)
        EXPECT_EQ(classify_visited_page(c.address, "608", sec), c.expected) << c.address;
    EXPECT_EQ(classify_visited_page("https://sec.taobao.com/x?id=608", "608", ""),
              visited_page::item);
}

TEST(page_visit_state, a_visit_is_whole_with_its_description_or_when_none_can_come) {
    const std::string tmall = page("tmall_pc.html"), desc = page("tmall_desc.js");
    const std::string detail = page("getdetail.json"), getdesc = page("getdesc.json");
    const std::string nothing = page("no_data.html");

    page_visit_state state = page_visit_state_of({nothing});
    EXPECT_FALSE(state.item);
    EXPECT_FALSE(page_visit_complete(state, true));

    // A PC page names its description's script: whole once that has come, or failed.
    state = page_visit_state_of({tmall});
    EXPECT_TRUE(state.item);
    EXPECT_FALSE(state.mobile);
    EXPECT_EQ(state.desc_url, "https://dsc.taobaocdn.com/i1/700/100/700100200304/desc.js");
    EXPECT_FALSE(page_visit_complete(state, false));
    EXPECT_TRUE(page_visit_complete(state, true));
    EXPECT_TRUE(page_visit_complete(page_visit_state_of({tmall, desc}), false));

    // A PC page without a descUrl has nothing more to wait for.
    std::string bare = tmall;
    bare.replace(bare.find("\"descUrl\""), 9, "\"noDescUrl\"");
    EXPECT_TRUE(page_visit_complete(page_visit_state_of({bare}), false));

    // A phone page's data comes by its call, the description by another: it waits for both.
    state = page_visit_state_of({nothing, detail});
    EXPECT_TRUE(state.item);
    EXPECT_TRUE(state.mobile);
    EXPECT_FALSE(page_visit_complete(state, true));
    EXPECT_TRUE(page_visit_complete(page_visit_state_of({nothing, detail, getdesc}), false));
}

TEST(page_visit_reply, the_record_of_the_collected_texts_or_why_there_is_none) {
    page_visit visit;
    visit.result = page_visit::end::collected;
    visit.address = "https://detail.tmall.com/item.htm?id=700100200304";
    visit.texts = {page("tmall_pc.html"), page("tmall_desc.js")};
    source_reply reply = page_visit_reply("700100200304", visit);
    ASSERT_EQ(reply.result, 1) << (reply.error.empty() ? "" : utf8(reply.error[0]));
    EXPECT_NE(reply.body.find("\"item_get_response\""), std::string::npos);
    ASSERT_EQ(reply.notes.size(), 1u);
    EXPECT_EQ(utf8(reply.notes[0]).rfind("宝贝网页: 读到: 形式: 天猫电脑页面", 0), 0u)
        << utf8(reply.notes[0]);

    // The page of another item is not listed under this one's id.
    reply = page_visit_reply("700100200399", visit);
    EXPECT_EQ(reply.result, 0);
    ASSERT_EQ(reply.error.size(), 1u);
    EXPECT_EQ(utf8(reply.error[0]), "宝贝网页 " + visit.address + ": 网页中的宝贝是 700100200304");

    visit.texts = {page("no_data.html")};
    reply = page_visit_reply("700100200304", visit);
    EXPECT_EQ(reply.result, 0);
    EXPECT_NE(utf8(reply.error[0]).find("没有宝贝数据"), std::string::npos) << utf8(reply.error[0]);

    visit.result = page_visit::end::failed;
    visit.error = "在 30000 毫秒内没有读到宝贝数据";
    reply = page_visit_reply("700100200304", visit);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(utf8(reply.error[0]),
              "宝贝网页 " + visit.address + ": 在 30000 毫秒内没有读到宝贝数据");

    visit.result = page_visit::end::user_needed;
    visit.address = "https://login.taobao.com/member/login.jhtml";
    reply = page_visit_reply("700100200304", visit);
    EXPECT_EQ(reply.result, -1);  // the load stops: nobody can act on the page here
    EXPECT_EQ(utf8(reply.error[0]),
              "需要用户在浏览器窗口中操作的网页: https://login.taobao.com/member/login.jhtml");
}

// A visit in its wire form, read back whole however the bytes are cut.
TEST(page_visit_wire, answers_read_back_in_pieces_of_any_size) {
    page_visit collected;
    collected.result = page_visit::end::collected;
    collected.address = "http://h/item.htm?id=1";
    collected.texts = {"<html>\n\x00gbk\xb1\xa6</html>", "", "cb({\"a\":1})\n"};
    collected.texts[0].assign("<html>\n\0gbk\xb1\xa6</html>", 20);
    page_visit failed;
    failed.address = "http://h/item.htm?id=1";
    failed.error = "网页加载失败\n第二行";
    page_visit user;
    user.result = page_visit::end::user_needed;
    user.address = "http://h/login.html?back=x";
    for (const page_visit* sent : {&collected, &failed, &user}) {
        const std::string bytes = page_visit_encode(*sent) + "trailing";
        for (size_t piece : {size_t(1), size_t(3), size_t(7), bytes.size()}) {
            page_visit_reader reader;
            size_t at = 0;
            while (at < bytes.size() && !reader.done() && !reader.failed())
                at += reader.feed(std::string_view(bytes).substr(at, piece));
            ASSERT_TRUE(reader.done()) << piece << ": " << reader.error();
            EXPECT_EQ(bytes.substr(at), "trailing") << piece;  // nothing past the answer taken
            EXPECT_EQ(reader.visit().result, sent->result);
            EXPECT_EQ(reader.visit().address, sent->address);
            EXPECT_EQ(reader.visit().texts, sent->texts);
        }
    }
    page_visit_reader reader;
    (void)reader.feed(page_visit_encode(failed));
    EXPECT_EQ(reader.visit().error, "网页加载失败 第二行");  // one line on the wire
}

TEST(page_visit_wire, answers_out_of_bounds_are_refused) {
    const std::string max_texts = std::to_string(PAGE_VISIT_ANSWERS_MAX + 1);
    const std::string past_texts = std::to_string(PAGE_VISIT_ANSWERS_MAX + 2);
    const std::string max_length = std::to_string(PAGE_TEXT_MAX_BYTES);
    const std::string past_length = std::to_string(PAGE_TEXT_MAX_BYTES + 1);
    struct wire_case {
        std::string bytes;
        bool refused;
    };
    const wire_case cases[] = {
        {"collected " + max_texts + " a\n", false},  // at the limit: goes on reading
        {"collected " + past_texts + " a\n", true},
        {"collected 1 a\n" + max_length + "\n", false},
        {"collected 1 a\n" + past_length + "\n", true},
        {"collected 1 a\n-1\n", true},
        {"collected 1 a\n2\nabX", true},  // no line break after the text
        {"collected x a\n", true},
        {"hello\n", true},
        {std::string(PAGE_WIRE_LINE_MAX + 1, 'u'), true},
        {std::string(PAGE_WIRE_LINE_MAX, 'u'), false},  // not ended yet, not too long yet
    };
    for (const wire_case& c : cases) {
        page_visit_reader reader;
        (void)reader.feed(c.bytes);
        EXPECT_EQ(reader.failed(), c.refused) << c.bytes.substr(0, 40);
        EXPECT_FALSE(reader.done()) << c.bytes.substr(0, 40);
    }
}

TEST(page_visit_wire, request_lines) {
    std::string id, address;
    EXPECT_EQ(page_request_line("608", "http://h/item.htm?id=608\n"),
              "608 http://h/item.htm?id=608 \n");
    EXPECT_TRUE(parse_page_request("608 http://h/item.htm?id=608", &id, &address));
    EXPECT_EQ(id, "608");
    EXPECT_EQ(address, "http://h/item.htm?id=608");
    for (const char* bad : {"", "608", "608 ", "x608 http://h/", " http://h/"})
        EXPECT_FALSE(parse_page_request(bad, &id, &address)) << bad;
}

// A source whose visits are scripted: the address it was given and the time-out.
struct scripted_pages : page_item_source {
    std::vector<std::string> addresses;
    std::vector<int> timeouts;
    page_visit answer;
    page_visit visit(const std::string&, const std::string& address, int timeout_ms) override {
        addresses.push_back(address);
        timeouts.push_back(timeout_ms);
        return answer;
    }
};

// The address built from MARKET_ITEM_HOST (a port allowed), and the page pace and time-out of
// the settings, whatever the batch's size.
TEST(page_item_source, the_address_the_pace_and_the_time_out_come_from_the_settings) {
    app_settings values = settings_defaults();
    scripted_pages pages;
    EXPECT_EQ(pages.pace_ms(1), PAGE_PACE_MS_DEFAULT);
    EXPECT_EQ(pages.pace_ms(1000), PAGE_PACE_MS_DEFAULT);
    values.MARKET_ITEM_HOST = "127.0.0.1:8765";
    values.PAGE_PACE_MS = 0;
    values.PAGE_TIMEOUT_MS = 1500;
    settings_set(values);
    EXPECT_EQ(pages.pace_ms(1), 0);
    (void)pages.fetch("608", 0);
    EXPECT_EQ(pages.addresses, std::vector<std::string>{"http://127.0.0.1:8765/item.htm?id=608"});
    EXPECT_EQ(pages.timeouts, std::vector<int>{1500});
    EXPECT_TRUE(pages.reuses_cache());
    settings_set(settings_defaults());
}

}  // namespace
