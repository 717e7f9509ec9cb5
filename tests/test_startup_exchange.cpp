// The startup exchange against the real reference service and a scripted server, observed
// through the recording front end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup_exchange.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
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

// Points the settings at a server, records the front end, and resets the shared list.
struct exchange_fixture : ::testing::Test {
    recording_ports front;

    static void SetUpTestSuite() {
        socket_pool_init();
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

const startup_outcome goes_on{true, 0};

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
         {false, 0}},
        {"two zeros", "00^5^", answer::ok, {"5"}, "", box_icon::information, false, goes_on},
        {"no caret", "2 please upgrade", answer::ok, {}, "", box_icon::information, false, goes_on},
        {"empty reply", "", answer::ok, {}, "", box_icon::information, false, goes_on},
        {"unknown code",
         "7^1,2^hello",
         answer::ok,
         {"1", "2"},
         "",
         box_icon::information,
         false,
         goes_on},
    };
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir catalogue;
        catalogue.write("startup.txt", c.startup_text);
        vendor_service service;
        ASSERT_EQ(1, service.start(catalogue.path));
        point_at(service.base);
        recording_ports fresh;
        reset_list();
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

TEST_F(exchange_fixture, unreachable_or_broken_service_is_fatal) {
    // A port that was free a moment ago: nothing listens there.
    int closed_port;
    {
        scripted_server probe;
        closed_port = probe.port();
    }
    scripted_server cut_short;
    cut_short.add("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n0^all", true);
    const std::string bases[] = {"http://127.0.0.1:" + std::to_string(closed_port),
                                 cut_short.base()};
    for (const std::string& base : bases) {
        SCOPED_TRACE(base);
        recording_ports fresh;
        point_at(base);
        const startup_outcome outcome = startup_exchange(fresh.all());
        ASSERT_EQ(1u, fresh.boxes.size());
        EXPECT_EQ(gbk("提示"), fresh.boxes[0].title);
        EXPECT_EQ(gbk("无法获取类目属性等信息，请重试！"), fresh.boxes[0].text);
        EXPECT_EQ(box_icon::error, fresh.boxes[0].icon);
        EXPECT_FALSE(outcome.go_on);
        EXPECT_EQ(-1, outcome.exit_code);
        EXPECT_EQ(nullptr, property_filter_list);
    }
}

TEST_F(exchange_fixture, broken_template_counts_as_a_failed_fetch) {
    app_settings s = settings_defaults();
    s.STARTUP_URL_TEMPLATE = "http://127.0.0.1:1/startup?%s%s%s%s";
    settings_set(s);
    EXPECT_EQ("", startup_address());
    const startup_outcome outcome = startup_exchange(front.all());
    EXPECT_FALSE(outcome.go_on);
    EXPECT_EQ(-1, outcome.exit_code);
}

TEST_F(exchange_fixture, startup_thread_sets_the_title_before_the_exchange) {
    temp_dir catalogue;
    catalogue.write("startup.txt", "0^all^");
    vendor_service service;
    ASSERT_EQ(1, service.start(catalogue.path));
    point_at(service.base);
    const startup_outcome outcome = startup_thread_body(front.all());
    EXPECT_EQ(gbk("澜星淘宝宝贝复制工具(V3.2)"), front.title);
    EXPECT_EQ(std::vector<std::string>{"all"}, filter_ids());
    EXPECT_TRUE(outcome.go_on);
}

}  // namespace
