// The Add Items dialog's decisions: the warnings, the 1000-id limit, starting and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "acquire/add_items.h"
#include "acquire/item_loader.h"
#include "acquire/load_run.h"
#include "common/settings.h"
#include "support/bounded_wait.h"
#include "support/recording_ports.h"
#include "support/run_faults.h"
#include "workspace/workspace.h"

namespace {

// Installed as the loader's sleep function, so that its pauses take no time in these tests.
void no_sleep(int) {}

// One address per line with consecutive ids from 7000: a count of 3 gives 7000, 7001 and 7002.
// Equal counts give equal ids, which the duplicate test relies on.
std::string addresses(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "https://item.taobao.com/item.htm?id=" + std::to_string(7000 + i) + "\r\n";
    return text;
}

struct add_items_fixture : ::testing::Test {
    recording_ports front;
    run_fault_recorder faults;
    workspace space{front.all()};
    std::atomic<int> ends{0};
    void SetUp() override {
        settings_set(settings_defaults());
        item_loader_set_sleep(no_sleep);
    }
    void TearDown() override {
        item_loader_set_sleep(nullptr);
        EXPECT_EQ(faults.faults(), std::vector<std::string>{});
    }
    // Waits at most 10 s for the end notification, the worker's last act (it runs on its own
    // thread).
    bool wait_for_end() {
        return wait_until([&] { return ends.load() > 0; }, "the loader's end notification");
    }
};

struct refusal_case {
    const char* name;
    std::string text;
    add_items_outcome outcome;
    const char* warning;  // UTF-8
};

TEST_F(add_items_fixture, refused_texts_warn_and_queue_nothing) {
    const refusal_case cases[] = {
        {"empty", "", add_items_outcome::empty_text, "请输入宝贝地址"},
        {"spaces and blank lines", " \r\n\r\n\t \r\n", add_items_outcome::empty_text,
         "请输入宝贝地址"},
        {"other domain", "https://item.jd.com/item.htm?id=1", add_items_outcome::no_address,
         "请输入正确的宝贝地址"},
        {"id key without digits", "https://item.taobao.com/item.htm?id=",
         add_items_outcome::no_address, "请输入正确的宝贝地址"},
        {"1001 distinct ids", addresses(1001), add_items_outcome::too_many,
         "一次最多可以添加1000个宝贝。"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ids = {"stale"};
        EXPECT_EQ(add_items_collect(c.text, &ids), c.outcome);
        EXPECT_TRUE(ids.empty());
        ASSERT_NE(add_items_warning(c.outcome), nullptr);
        EXPECT_EQ(add_items_warning(c.outcome), gbk(c.warning));
    }
    EXPECT_EQ(add_items_warning(add_items_outcome::ids), nullptr);
}

TEST_F(add_items_fixture, a_thousand_ids_start_the_worker) {
    // Every id is already listed, so the run makes no request.
    std::vector<list_item> listed;
    for (int i = 0; i < 1000; i++)
        listed.push_back(make_list_item(std::to_string(7000 + i), "", ""));
    space.list().append(std::move(listed));
    std::string text = "  \r\n" + addresses(1000) + addresses(1000) + "\r\n";
    std::vector<std::string> ids;
    ASSERT_EQ(add_items_collect(text, &ids), add_items_outcome::ids);
    ASSERT_EQ(ids.size(), 1000u);  // each once, in order
    EXPECT_EQ(ids.front(), "7000");
    EXPECT_EQ(ids.back(), "7999");
    EXPECT_EQ(load_button_action(space.load()), load_button::add);
    load_result heard;
    ASSERT_EQ(space.start_load(ids, &front,
                               [&](const load_result& result) {
                                   heard = result;
                                   ends++;
                               }),
              run_start::started);
    ASSERT_TRUE(wait_for_end()) << "the load did not end within 10 s";
    EXPECT_EQ(heard.end, load_end::done);
    EXPECT_EQ(heard.asked, 1000);
    // 1000 ids, each logged as loaded and as already listed, then the end line.
    EXPECT_EQ(front.log_lines.size(), 2001u);
    EXPECT_EQ(front.status_parts[1], gbk("添加宝贝: 1000/1000..."));
    EXPECT_EQ(front.log_lines.back(), gbk("宝贝已加载完成!"));
    EXPECT_EQ(load_button_action(space.load()), load_button::add);  // idle again
    EXPECT_EQ(space.list().size(), 1000);
}

TEST_F(add_items_fixture, the_button_follows_the_worker_state) {
    load_run& load = space.load();
    ASSERT_TRUE(load.start());
    EXPECT_EQ(load_button_action(load), load_button::stop);
    EXPECT_EQ(space.may_change(list_change_kind::add), list_block::load_running);
    EXPECT_EQ(space.start_load({"1"}, &front, {}), run_start::refused);
    (void)load.request_stop();
    EXPECT_EQ(load.state(), load_state::stop_requested);
    EXPECT_EQ(load_button_action(load), load_button::none);  // a second press does nothing
    (void)load.end();
    EXPECT_EQ(load.state(), load_state::idle);
    EXPECT_EQ(load_button_action(load), load_button::add);
}

}  // namespace
