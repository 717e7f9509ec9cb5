// The Add Items dialog's decisions: the warnings, the 1000-id limit, starting and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "acquire/add_items.h"
#include "acquire/item_loader.h"
#include "acquire/load_run.h"
#include "common/settings.h"
#include "support/bounded_wait.h"
#include "support/recording_frontend.h"
#include "support/run_faults.h"

namespace {

void no_sleep(int) {}

std::string addresses(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "https://item.taobao.com/item.htm?id=" + std::to_string(7000 + i) + "\r\n";
    return text;
}

struct add_items_fixture : ::testing::Test {
    recording_frontend front;
    run_fault_recorder faults;
    load_run load;  // the dialog's
    void SetUp() override {
        settings_set(settings_defaults());
        set_app_frontend(&front);
        item_loader_set_sleep(no_sleep);
        add_items_reset(&load);
    }
    void TearDown() override {
        set_app_frontend(nullptr);
        item_loader_set_sleep(nullptr);
        EXPECT_EQ(faults.faults(), std::vector<std::string>{});
    }
    // Waits for the end notification, the worker's last act (it runs on its own thread).
    bool wait_for_end() {
        return wait_until(
            [&] {
                std::lock_guard<std::mutex> g(front.lock);
                return !front.loader_ends.empty();
            },
            "the loader's end notification");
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
        EXPECT_EQ(add_items_submit(c.text, &load), c.outcome);
        ASSERT_NE(add_items_warning(c.outcome), nullptr);
        EXPECT_EQ(add_items_warning(c.outcome), gbk(c.warning));
        EXPECT_EQ(load.state(), load_state::idle);
    }
    EXPECT_TRUE(front.loader_ends.empty());
    EXPECT_TRUE(front.log.empty());
    EXPECT_EQ(add_items_warning(add_items_outcome::started), nullptr);
}

TEST_F(add_items_fixture, a_thousand_ids_start_the_worker) {
    // Every id is already listed, so the run makes no request.
    for (int i = 0; i < 1000; i++) front.add_row(std::to_string(7000 + i).c_str());
    std::string text = "  \r\n" + addresses(1000) + addresses(1000) + "\r\n";
    EXPECT_EQ(add_items_button_action(load), 1);
    ASSERT_EQ(add_items_submit(text, &load), add_items_outcome::started);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(front.loader_ends[0].first, box_owner::add_items_dialog);
    // 1000 ids, each logged as loaded and as already listed, then the end line.
    EXPECT_EQ(front.log.size(), 2001u);
    EXPECT_EQ(front.status_parts[1], gbk("添加宝贝: 1000/1000..."));
    EXPECT_EQ(front.log.back(), gbk("宝贝已加载完成!"));
    EXPECT_EQ(add_items_button_action(load), 1);  // idle again
}

TEST_F(add_items_fixture, the_button_follows_the_worker_state) {
    ASSERT_TRUE(load.start());
    EXPECT_EQ(add_items_button_action(load), 2);
    add_items_request_stop(&load);
    EXPECT_EQ(load.state(), load_state::stop_requested);
    EXPECT_EQ(add_items_button_action(load), 0);  // a second press does nothing
    add_items_reset(&load);
    EXPECT_EQ(load.state(), load_state::idle);
    EXPECT_EQ(add_items_button_action(load), 1);
}

}  // namespace
