// The startup exchange against the real reference service and a scripted server, observed
// through recording ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_exchange.h"
#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "net/socket_pool.h"
#include "net/ssl_connect.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "support/closed_port.h"
#include "support/recording_ports.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "util/containers.h"

namespace {

struct parse_case {
    const char* body;
    const char* status;
    std::vector<std::string> ids;
    const char* message;
};

TEST(parse_startup_answer, splits_fields_and_keeps_nonempty_ids_in_order) {
    // Fields are cut at "^" first and the second one at "," afterwards. In the third case the id
    // field is "20000,,1627207,", which splits into four parts, and the two empty ones are
    // dropped.
    const parse_case cases[] = {
        {"0^all^", "0", {"all"}, ""},
        {"0^^", "0", {}, ""},
        {"1^20000,,1627207,^new version", "1", {"20000", "1627207"}, "new version"},
        {"2", "2", {}, ""},            // no "^": all of it is the status
        {"00^5^x", "00", {"5"}, "x"},  // compared later as a whole field
        {"^^", "", {}, ""},
        {"0^a^b^c^d", "0", {"a"}, "b"},  // fields after the third ignored
        {"", "", {}, ""},
    };
    for (const parse_case& c : cases) {
        startup_answer answer;
        parse_startup_answer(c.body, &answer);
        EXPECT_EQ(c.status, answer.status) << c.body;
        EXPECT_EQ(c.ids, answer.ids) << c.body;
        EXPECT_EQ(c.message, answer.message) << c.body;
    }
}

TEST(make_property_filter_list, copies_ids_with_the_specified_capacity) {
    // No ids give a null list, not an empty one, so readers of property_filter_list have to expect
    // null.
    EXPECT_EQ(nullptr, make_property_filter_list({}));
    std::string source = "20000";
    ptr_array* list = make_property_filter_list({source, "all"});
    ASSERT_NE(nullptr, list);
    source[0] = 'X';  // the list holds its own copies
    EXPECT_EQ(128, list->capacity);
    EXPECT_EQ(32, list->grow_by);
    ASSERT_EQ(2, list->count);
    EXPECT_STREQ("20000", static_cast<const char*>(ptr_array_get(list, 0)));
    EXPECT_STREQ("all", static_cast<const char*>(ptr_array_get(list, 1)));
    ptr_array_free(list, 1);
}

// Points the settings at a server, records the ports, and resets the shared list.
struct exchange_fixture : ::testing::Test {
    recording_ports front;

    static void SetUpTestSuite() {
        socket_pool_init();
        tls_library_start();
        ssl_socket_pool_init();
    }
    void SetUp() override { reset_list(); }
    void TearDown() override {
        reset_list();
        settings_set(settings_defaults());
    }
    static void reset_list() {
        ptr_array* old = property_filter_list;
        property_filter_list = nullptr;
        if (old) ptr_array_free(old, 1);
    }
    void point_at(const std::string& base, const char* account = "") {
        app_settings s = settings_defaults();
        s.STARTUP_URL_TEMPLATE = base + "/startup?v=%0.1f&code=%s&account=%s";
        s.DOWNLOAD_PAGE = base + "/download.html";
        s.service_code = "C0DE";
        s.service_account = account;
        settings_set(s);
    }
    // The reference service answering `startup_text`, the settings pointed at it, and fresh
    // recording ports.
    struct startup_service {
        temp_dir catalogue;
        vendor_service service;
        recording_ports front;
    };
    std::unique_ptr<startup_service> serve(const std::string& startup_text,
                                           const char* account = "") {
        auto s = std::make_unique<startup_service>();
        s->catalogue.write("startup.txt", startup_text);
        EXPECT_EQ(1, s->service.start(s->catalogue.path));
        point_at(s->service.base, account);
        reset_list();
        return s;
    }
    std::vector<std::string> filter_ids() {
        std::vector<std::string> ids;
        ptr_array* list = property_filter_list;
        for (int i = 0; list && i < list->count; i++)
            ids.emplace_back(static_cast<const char*>(ptr_array_get(list, i)));
        return ids;
    }
};

struct reply_case {
    const char* name;
    const char* startup_text;
    answer reply;                  // to a question, if one is asked
    std::vector<std::string> ids;  // property_filter_list afterwards
    const char* box_text;          // UTF-8, "" when no box
    box_icon icon;
    bool opens_download_page;
    startup_outcome outcome;  // whether the program goes on, or its exit code
};

const startup_outcome goes_on{true, 0, ""};

TEST_F(exchange_fixture, acts_on_each_answer_of_the_reference_service) {
    const reply_case cases[] = {
        {"all", "0^all^", answer::ok, {"all"}, "", box_icon::information, false, goes_on},
        {"no ids", "0^^", answer::ok, {}, "", box_icon::information, false, goes_on},
        {"update, yes",
         "1^20000,1627207^",
         answer::yes,
         {"20000", "1627207"},
         "检查到新的版本，是否需要进入官网下载新版本？",
         box_icon::question,
         true,
         goes_on},
        {"update, no",
         "1^20000^",
         answer::no,
         {"20000"},
         "检查到新的版本，是否需要进入官网下载新版本？",
         box_icon::question,
         false,
         goes_on},
        {"required upgrade",
         "2^all^",
         answer::ok,
         {"all"},
         "软件最近有重要升级，请到官网下载最新版使用！",
         box_icon::information,
         true,
         {false, 0, ""}},
        {"more fields",
         "0^5^hello^more",
         answer::ok,
         {"5"},
         "",
         box_icon::information,
         false,
         goes_on},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = serve(c.startup_text);
        recording_ports& fresh = run->front;
        const vendor_service& service = run->service;
        if (c.reply != answer::ok) fresh.answers.push_back(c.reply);

        const startup_outcome outcome = startup_exchange(fresh.all());

        EXPECT_EQ(c.ids, filter_ids());
        if (*c.box_text) {
            ASSERT_EQ(1u, fresh.boxes.size());
            EXPECT_EQ(gbk("提示"), fresh.boxes[0].title);
            EXPECT_EQ(gbk(c.box_text), fresh.boxes[0].text);
            EXPECT_EQ(c.icon, fresh.boxes[0].icon);
        } else {
            EXPECT_TRUE(fresh.boxes.empty());
        }
        std::vector<std::string> pages;
        if (c.opens_download_page) pages.push_back(service.base + "/download.html");
        EXPECT_EQ(pages, fresh.opened_pages);
        EXPECT_EQ(c.outcome.go_on, outcome.go_on);
        EXPECT_EQ(c.outcome.exit_code, outcome.exit_code);
    }
}

// An answer that is not "status^ids^message" with a known status counts as none: the program
// stops as without an answer, and the log says where it asked and why it could not use it.
TEST_F(exchange_fixture, an_unreadable_answer_counts_as_none) {
    const struct {
        const char* name;
        std::string startup_text;
        const char* reason;  // UTF-8, the end of the log line
    } cases[] = {
        {"empty", "", "回复不是“状态^属性^消息”的形式（0 字节）"},
        {"garbage", "<html>busy</html>", "回复不是“状态^属性^消息”的形式（17 字节）"},
        {"no caret", "2 please upgrade", "回复不是“状态^属性^消息”的形式（16 字节）"},
        {"two fields", "0^all", "回复不是“状态^属性^消息”的形式（5 字节）"},
        {"two zeros", "00^5^", "状态不是 0、1 或 2"},
        {"unknown code", "7^1,2^hello", "状态不是 0、1 或 2"},
        {"blank status", " 0^all^", "状态不是 0、1 或 2"},
        {"a NUL byte", std::string("0^all^\0x", 8), "回复含有空字节"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = serve(c.startup_text, "shop");
        recording_ports& fresh = run->front;
        const vendor_service& service = run->service;

        const startup_outcome outcome = startup_exchange(fresh.all());

        ASSERT_EQ(1u, fresh.boxes.size());
        EXPECT_EQ(gbk("无法获取类目属性等信息，请重试！"), fresh.boxes[0].text);
        EXPECT_FALSE(outcome.go_on);
        EXPECT_EQ(-1, outcome.exit_code);
        EXPECT_EQ(nullptr, property_filter_list);
        EXPECT_TRUE(fresh.opened_pages.empty());
        ASSERT_EQ(1u, fresh.log_lines.size());
        EXPECT_EQ(gbk("启动检查的回复无法使用：") + service.base +
                      "/startup?v=3.2&code=***&account=shop" + gbk("：") + gbk(c.reason),
                  fresh.log_lines[0]);
        EXPECT_EQ(fresh.log_lines[0], outcome.failure);
    }
}

// Without a vendor service: no request, every property kept, and the log says so.
TEST_F(exchange_fixture, an_empty_template_skips_the_exchange) {
    scripted_server server;
    point_at(server.base());
    app_settings s = settings();
    s.STARTUP_URL_TEMPLATE = "";
    settings_set(s);
    EXPECT_TRUE(startup_exchange(front.all()).go_on);
    EXPECT_TRUE(front.boxes.empty());
    EXPECT_EQ(std::vector<std::string>{"all"}, filter_ids());
    EXPECT_EQ(std::vector<std::string>{gbk(
                  "未设置 STARTUP_URL_TEMPLATE：不做启动检查，数据包保留全部属性")},
              front.log_lines);
    EXPECT_EQ(0, server.connections_accepted());
}

TEST_F(exchange_fixture, request_carries_version_code_and_encoded_account) {
    scripted_server server;
    server.add("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n0^all^", true);
    point_at(server.base(), "a b&c");
    EXPECT_TRUE(startup_exchange(front.all()).go_on);
    auto requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(0u,
              requests[0].text.find("GET /startup?v=3.2&code=C0DE&account=a+b%26c HTTP/1.1\r\n"));
    EXPECT_EQ(std::vector<std::string>{"all"}, filter_ids());
}

// The box keeps its text; the log names the address, the access code hidden, and the cause.
TEST_F(exchange_fixture, unreachable_or_broken_service_is_fatal_and_says_why) {
    tcp_set_timeouts(1000, 300);
    closed_port refused;
    scripted_server cut_short;
    cut_short.add("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n0^all", true);
    cut_short.add("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n0^all", true);
    scripted_server silent;  // answers after the receive time-out
    script_step late;
    late.reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n0^all^";
    late.cuts = {0};
    late.pause_ms = 600;
    late.close_after = true;
    silent.add(late);
    silent.add(late);
    scripted_server plain;  // a plain server where the address says https
    plain.greet("HTTP/1.1 400 Bad Request\r\n\r\n");
    const struct {
        std::string base;
        const char* cause;  // UTF-8, the end of the log line
    } cases[] = {
        {refused.base(), "使用非阻塞方式连接发生错误，错误码:111, connect: Connection refused"},
        {cut_short.base(), "文件大小:40, 实际接收到的文件大小:5, ret:0, errno:0"},
        {silent.base(), "连接已断开, 还没有读取完整个 HTTP Head: readTotal:0, ret:-1, errno:11"},
        {"https://127.0.0.1:" + std::to_string(plain.port()),
         "BIO_do_connect(ssl_bio) Error. (wrong version number)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        recording_ports fresh;
        point_at(c.base);
        const startup_outcome outcome = startup_exchange(fresh.all());
        ASSERT_EQ(1u, fresh.boxes.size());
        EXPECT_EQ(gbk("提示"), fresh.boxes[0].title);
        EXPECT_EQ(gbk("无法获取类目属性等信息，请重试！"), fresh.boxes[0].text);
        EXPECT_EQ(box_icon::error, fresh.boxes[0].icon);
        EXPECT_FALSE(outcome.go_on);
        EXPECT_EQ(-1, outcome.exit_code);
        EXPECT_EQ(nullptr, property_filter_list);
        ASSERT_EQ(1u, fresh.log_lines.size());
        EXPECT_EQ(gbk("启动检查失败：") + c.base + "/startup?v=3.2&code=***&account=" + gbk("：") +
                      gbk(c.cause),
                  fresh.log_lines[0]);
        EXPECT_EQ(fresh.log_lines[0].find("C0DE"), std::string::npos);
    }
    tcp_set_timeouts(0, 0);
}

TEST_F(exchange_fixture, broken_template_counts_as_a_failed_fetch) {
    app_settings s = settings_defaults();
    s.STARTUP_URL_TEMPLATE = "http://127.0.0.1:1/startup?%s%s%s%s";
    settings_set(s);
    EXPECT_EQ("", startup_address());
    startup_outcome outcome = startup_exchange(front.all());
    EXPECT_FALSE(outcome.go_on);
    EXPECT_EQ(-1, outcome.exit_code);
    EXPECT_EQ(
        std::vector<std::string>{gbk("启动检查失败：STARTUP_URL_TEMPLATE 不是可用的地址模板")},
        front.log_lines);

    // Filled, an address longer than the bound is never requested.
    scripted_server server;
    point_at(server.base(), std::string(REQUEST_ADDRESS_MAX, 'a').c_str());
    recording_ports fresh;
    outcome = startup_exchange(fresh.all());
    EXPECT_FALSE(outcome.go_on);
    EXPECT_EQ(-1, outcome.exit_code);
    EXPECT_EQ(std::vector<std::string>{gbk("启动检查失败：地址超过 8192 字节，未请求")},
              fresh.log_lines);
    EXPECT_EQ(0, server.connections_accepted());
}

TEST_F(exchange_fixture, startup_thread_sets_the_title_before_the_exchange) {
    auto run = serve("0^all^");
    const startup_outcome outcome = startup_thread_body(run->front.all());
    EXPECT_EQ(gbk("澜星淘宝宝贝复制工具(V3.2)"), run->front.title);
    EXPECT_EQ(std::vector<std::string>{"all"}, filter_ids());
    EXPECT_TRUE(outcome.go_on);
}

}  // namespace
