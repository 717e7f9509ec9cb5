// The item loading worker against the reference vendor service, a real sql.db and the recording
// ports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acquire/item_loader.h"
#include "acquire/item_record.h"
#include "acquire/item_request.h"
#include "acquire/item_source.h"
#include "acquire/load_pace.h"
#include "acquire/load_run.h"
#include "common/settings.h"
#include "common/settings_template.h"
#include "net/socket_pool.h"
#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/kept_list.h"
#include "store/store.h"
#include "support/recording_ports.h"
#include "support/run_faults.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"
#include "util/clock.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "workspace/workspace.h"

namespace {

// Cached rows get their time from the fake clock, so T0 is the moment from which the tests count a
// row's age, such as 299 or 300 seconds.
constexpr time_t T0 = 1700000000;
// Stands still until a test moves it. It outlives each test, so SetUp sets it back to T0.
time_t fake_now = T0;
time_t fake_clock() {
    return fake_now;
}

// Pauses in the order the loader asked for them, in milliseconds. Nothing really waits, so a batch
// of 501 paced items still runs quickly and its pauses can be compared exactly.
std::vector<int> sleeps;
void record_sleep(int milliseconds) {
    sleeps.push_back(milliseconds);
}

// The pace estimate's clock: only the pauses move it.
int64_t fake_ms = 0;
int64_t fake_ms_clock() {
    return fake_ms;
}
// With fake_ms_clock installed as well, the time the loader measures is exactly the sum of its
// pauses, which makes the estimates in the pace line predictable.
void advancing_sleep(int milliseconds) {
    sleeps.push_back(milliseconds);
    fake_ms += milliseconds;
}

// Must agree with the MARKET_ITEM_HOST that use_service sets, because the expected log lines are
// built as this prefix plus the id.
const std::string PAGE = "http://item.taobao.com/item.htm?id=";

// A minimal item record with every required key; `title` and `price` are UTF-8.
std::string item_json(const std::string& id, const std::string& title,
                      const std::string& price = "10.00") {
    // The id goes in as a bare JSON number, the title and price between quotes and without
    // escaping. A caller can therefore pass a JSON escape: the C++ literal "12\\t5" arrives as
    // backslash and t, and becomes a real TAB once the record is parsed.
    return R"({"item_get_response":{"item":{"num_iid":)" + id + R"(,"title":")" + title +
           R"(","cid":50010850,"location":{"state":"浙江","city":"杭州"},"price":")" + price +
           R"(","num":5,"valid_thru":7,"has_invoice":true,"has_warranty":false,"desc":"<p>d</p>",)"
           R"("props":"20000:1","props_name":"20000:1:品牌:x","input_pids":"","input_str":"",)"
           R"("property_alias":"","item_imgs":{"item_img":[{"url":"{{base}}/img/a.jpg"}]}}}})";
}

// Only sub_msg varies, so the loader can tell these errors apart by their text alone: a deleted
// item fails without a question, while a request to wait leads to one.
std::string service_error(const std::string& sub_msg) {
    return R"({"error_response":{"code":15,"sub_msg":")" + sub_msg + R"("}})";
}

// For example, count 3 and first 1000 give "1000", "1001", "1002". Batches built this way reach
// the sizes at which the pace changes.
std::vector<std::string> numbered_ids(int count, int first = 1000) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; i++) ids.push_back(std::to_string(first + i));
    return ids;
}

// The service, its catalogue, a fresh cache and recording ports.
struct loader_fixture : ::testing::Test {
    // Holds the sql.db of the cache, while the catalogue directory holds what the service answers
    // from. Both are declared before the service and the workspace, so they are destroyed after
    // them.
    temp_dir data;
    temp_dir catalogue;
    vendor_service vendor;
    recording_ports front;
    run_fault_recorder faults;
    // Takes its ports from front, so front has to be declared above it; the reference to its load
    // below needs the workspace to exist already. Reordering these members would break their
    // construction.
    workspace space{front.all()};
    load_run& load = space.load();
    load_result last;  // of the last run

    static void SetUpTestSuite() { socket_pool_init(); }

    // The order matters: the catalogue directories and startup file are there before the service
    // starts on them, and use_service needs the base address that only a started service has. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        fake_now = T0;
        clock_set_source(fake_clock);
        sleeps.clear();
        item_loader_set_sleep(record_sleep);
        std::filesystem::create_directories(catalogue.file("items"));
        std::filesystem::create_directories(catalogue.file("www"));
        catalogue.write("startup.txt", "0^^");
        ASSERT_EQ(vendor.start(catalogue.path), 1) << "baobei-vendor did not start";
        use_service(vendor.base);
        ASSERT_EQ(space.items().open(data.path.c_str()), 1);
    }
    // The clocks, the sleep function and the settings belong to the process, not to the fixture,
    // so they are reset here; otherwise later tests would run on fakes. The last check gives every
    // test of this fixture one more condition: no run fault may have been recorded.
    void TearDown() override {
        space.items().close();
        item_loader_set_sleep(nullptr);
        item_loader_set_clock(nullptr);
        clock_set_source(nullptr);
        settings_set(settings_defaults());
        EXPECT_EQ(faults.faults(), std::vector<std::string>{});
    }

    // Builds on the defaults, not on the current settings, so it discards other changes a test has
    // made. The template takes its five values in a fixed order: r, code, account, id, n.
    void use_service(const std::string& base) {
        app_settings values = settings_defaults();
        values.ITEM_DATA_URL_TEMPLATE = base + "/item?r=%d&code=%s&account=%s&id=%s&n=%d";
        values.MARKET_ITEM_HOST = "item.taobao.com";
        settings_set(values);
    }
    // May be called while the service is running: tests replace a record between two runs, or
    // during one, and expect the next request to see the new content.
    void put_item(const std::string& id, const std::string& content) {
        catalogue.write("items/" + id + ".json", content);
    }
    void remove_item(const std::string& id) {
        std::filesystem::remove(catalogue.file("items/" + id + ".json"));
    }
    // A load of `ids` into the fixture's list and store, its questions to `asker` and its log
    // lines to `log`.
    void run(const std::vector<std::string>& ids, prompt_port* asker = nullptr,
             log_port* log = nullptr, item_source* source = nullptr) {
        // The members are filled by position, so this order must follow load_job. A port that is
        // not given falls back to front; when a test passes its own log or asker, the lines or
        // boxes are recorded in that object and not in front. Without a source the load asks the
        // service set by use_service.
        load_job job{ids,
                     &space.list(),
                     &space.items(),
                     &load,
                     log ? log : &front,
                     asker ? asker : &front,
                     &front,
                     &front,
                     {},
                     source};
        last = item_loader_run(std::move(job));
    }
    // The id is what matters to the tests that prepare rows: it makes the loader treat the item as
    // already listed. Title and price may stay empty.
    void add_row(const char* id, const char* title = "", const char* price = "") {
        space.list().append(make_list_item(id, title, price));
    }
    void clear_rows() { (void)space.list().clear(); }
    // From now on every insert into the cache fails, as on a disk that refuses writes.
    void refuse_inserts() {
        // A second connection to the same file is enough, because the trigger becomes part of the
        // database and so binds the store's open connection too. Rows stored earlier stay
        // readable; only inserts into cache abort.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(data.file("sql.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "create trigger refuse before insert on cache "
                               "begin select raise(abort, 'refused'); end",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const list_item& row : space.list().rows()) ids.push_back(row.id);
        return ids;
    }
    // Looks for a fragment within each line, for tests that know only part of the text. Log lines
    // are GBK, so the fragment has to be converted with gbk() first.
    bool log_contains(const std::string& gbk_fragment) {
        for (const std::string& line : front.log_lines)
            if (line.find(gbk_fragment) != std::string::npos) return true;
        return false;
    }
    // Hands on the result of store_read_item, which the tests expect to be 1 for a stored item and
    // 0 for one that was never stored.
    int cached_rows(const std::string& id) {
        stored_item item;
        return store_read_item(space.items(), id.c_str(), &item);
    }
};

TEST_F(loader_fixture, loads_items_into_the_list_and_the_cache) {
    put_item("501", item_json("501", "纯棉T恤", "59.00"));
    put_item("502", item_json("502", "保温杯", "69.00"));
    run({"501", "502"});

    ASSERT_EQ(row_ids(), (std::vector<std::string>{"501", "502"}));
    EXPECT_EQ(space.list().at(0).title, gbk("纯棉T恤"));
    EXPECT_EQ(space.list().at(1).price, "69.00");
    // Each loaded item makes two lines, its page address before the request and its title after
    // it; one closing line follows the last item.
    EXPECT_EQ(front.log_lines,
              (std::vector<std::string>{gbk("加载宝贝 ") + PAGE + "501", gbk("纯棉T恤"),
                                        gbk("加载宝贝 ") + PAGE + "502", gbk("保温杯"),
                                        gbk("宝贝已加载完成!")}));
    EXPECT_EQ(front.status_parts[1], gbk("添加宝贝: 2/2..."));
    EXPECT_GE(front.run_changes, 1);
    EXPECT_TRUE(front.boxes.empty());
    EXPECT_EQ(last.end, load_end::done);
    EXPECT_EQ(last.asked, 2);
    EXPECT_EQ(load.state(), load_state::idle);
    EXPECT_EQ(cached_rows("501"), 1);
    // Two items are far below the size from which a batch is paced, so no pause may be asked for.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(loader_fixture, an_empty_list_ends_at_once) {
    run({});
    EXPECT_EQ(front.log_lines, std::vector<std::string>{gbk("宝贝已加载完成!")});
    EXPECT_EQ(last.end, load_end::done);
}

TEST_F(loader_fixture, an_id_already_listed_is_skipped_without_a_request) {
    // No record exists for 601: a request would end in an error and a question.
    add_row("601", "old", "1.00");
    run({"601"});
    EXPECT_EQ(front.log_lines,
              (std::vector<std::string>{gbk("加载宝贝 ") + PAGE + "601", gbk("宝贝已在列表中"),
                                        gbk("宝贝已加载完成!")}));
    EXPECT_EQ(static_cast<size_t>(space.list().size()), 1u);
    EXPECT_TRUE(front.boxes.empty());
}

TEST_F(loader_fixture, a_fresh_cached_row_is_listed_without_a_request_and_a_stale_one_refetched) {
    put_item("701", item_json("701", "第一版"));
    // This run stores the row with the time T0; the two ages below are counted from it.
    run({"701"});
    ASSERT_EQ(static_cast<size_t>(space.list().size()), 1u);

    // 299 seconds later the service has no record any more; the cached row is listed.
    remove_item("701");
    // An id that is still in the list is skipped before the cache or the service is looked at, so
    // the rows must go before the same id can be loaded again.
    clear_rows();
    front.log_lines.clear();
    fake_now = T0 + 299;
    run({"701"});
    ASSERT_EQ(row_ids(), std::vector<std::string>{"701"});
    EXPECT_EQ(space.list().at(0).title, gbk("第一版"));
    EXPECT_TRUE(front.boxes.empty());
    EXPECT_EQ(front.log_lines[1], gbk("第一版"));

    // At 300 seconds the row is stale: deleted and fetched again, one row left.
    put_item("701", item_json("701", "第二版"));
    clear_rows();
    fake_now = T0 + 300;
    run({"701"});
    ASSERT_EQ(row_ids(), std::vector<std::string>{"701"});
    EXPECT_EQ(space.list().at(0).title, gbk("第二版"));
    EXPECT_EQ(cached_rows("701"), 1);
}

// Takes one edited row through four loads: still fresh, stale with No, stale with Yes while the
// service has no record, and stale with Yes after the record is back. The edit may disappear only
// in the last one, since the old row must stay until its replacement has been fetched.
TEST_F(loader_fixture, an_edited_row_is_replaced_only_when_the_user_says_yes) {
    put_item("801", item_json("801", "原标题"));
    run({"801"});
    std::string error;
    ASSERT_EQ(store_write_edit(space.items(), "801", gbk("改过的标题"), "8.80", "5", "", &error), 1)
        << error;
    remove_item("801");  // a request would now end in a question of its own

    // Fresh: listed as edited, nothing asked.
    clear_rows();
    fake_now = T0 + 299;
    run({"801"});
    ASSERT_EQ(row_ids(), std::vector<std::string>{"801"});
    EXPECT_EQ(space.list().at(0).title, gbk("改过的标题"));
    EXPECT_TRUE(front.boxes.empty());

    // Stale: asked over the dialog that loads; No keeps the edit and says so.
    clear_rows();
    front.log_lines.clear();
    fake_now = T0 + 300;
    front.answers = {answer::no};
    run({"801"});
    ASSERT_EQ(front.boxes.size(), 1u);
    EXPECT_EQ(front.boxes[0].title, gbk("询问"));
    EXPECT_EQ(front.boxes[0].icon, box_icon::question);
    EXPECT_EQ(front.boxes[0].buttons, box_buttons::yes_no);
    EXPECT_EQ(front.boxes[0].preferred, answer::no);  // Enter keeps the edit
    EXPECT_EQ(front.boxes[0].text,
              gbk("宝贝 801 (改过的标题) 已编辑过，重新加载会覆盖所做的修改。\n\n是否重新加载？"
                  "\n\n[是] 重新加载，[否] 保留修改。"));
    ASSERT_EQ(row_ids(), std::vector<std::string>{"801"});
    EXPECT_EQ(space.list().at(0).title, gbk("改过的标题"));
    EXPECT_EQ(space.list().at(0).price, "8.80");
    EXPECT_TRUE(front.logged(gbk("宝贝 801 已编辑过，保留修改，未重新加载")));
    EXPECT_EQ(store_item_edited(space.items(), "801"), 1);

    // Yes, but the service no longer has the item: the edit survives the failed fetch.
    clear_rows();
    front.boxes.clear();
    // One answer is enough: it settles the reload question, and an item unknown to the service
    // fails without a second question.
    front.answers = {answer::yes};
    run({"801"});
    EXPECT_TRUE((space.list().size() == 0));
    EXPECT_EQ(store_item_edited(space.items(), "801"), 1);

    // Yes: fetched again, the new row replaces the edited one.
    put_item("801", item_json("801", "新版"));
    front.boxes.clear();
    front.answers = {answer::yes};
    run({"801"});
    ASSERT_EQ(row_ids(), std::vector<std::string>{"801"});
    EXPECT_EQ(space.list().at(0).title, gbk("新版"));
    EXPECT_EQ(front.boxes.size(), 1u);
    // The new row is stored as unedited, so a later stale load of it would not ask again.
    EXPECT_EQ(store_item_edited(space.items(), "801"), 0);
    EXPECT_EQ(cached_rows("801"), 1);
}

TEST_F(loader_fixture, deleted_and_unknown_items_go_to_the_failed_list_without_a_question) {
    put_item("801", service_error("宝贝801已被删除"));
    put_item("803", item_json("803", "好宝贝"));
    // 802 has no record: the service answers "没有找到宝贝".
    run({"801", "802", "803"});

    EXPECT_TRUE(front.boxes.empty());
    EXPECT_EQ(row_ids(), std::vector<std::string>{"803"});
    EXPECT_TRUE(front.logged(gbk("错误:宝贝801已被删除\n")));
    ASSERT_GE(front.log_lines.size(), 2u);
    // The closing line comes before the list of failed addresses, which is a single log entry with
    // CR LF between the addresses and none at its end.
    EXPECT_EQ(front.log_lines[front.log_lines.size() - 2], gbk("宝贝已加载完成!"));
    EXPECT_EQ(front.log_lines.back(),
              gbk("加载失败的宝贝地址:\r\n") + PAGE + "801\r\n" + PAGE + "802");
}

TEST_F(loader_fixture, numbers_that_are_no_numbers_refuse_the_item_and_outside_texts_are_cut) {
    const std::string long_title(2000, 'x');
    put_item("811", item_json("811", long_title, "12.50"));
    put_item("812", item_json("812", "b", "12\\t5"));  // a TAB once decoded
    put_item("813", item_json("813", "c", "面议"));
    std::string weighed = item_json("814", "d");
    // The text "num":5 is seven characters long. It is put back with a weight behind it that
    // starts with a digit, so a conversion that stopped at the first letter would wrongly accept
    // it.
    weighed.replace(weighed.find("\"num\":5"), 7, "\"num\":5,\"item_weight\":\"1kg\"");
    put_item("814", weighed);
    run({"811", "812", "813", "814"});

    EXPECT_TRUE(front.boxes.empty());  // no question: asking again would not help
    EXPECT_EQ(row_ids(), std::vector<std::string>{"811"});
    EXPECT_TRUE(front.logged(gbk("错误:宝贝数据中的 price 不是数字，不加载这个宝贝: 12\t5")));
    EXPECT_TRUE(front.logged(gbk("错误:宝贝数据中的 price 不是数字，不加载这个宝贝: 面议")));
    EXPECT_TRUE(front.logged(gbk("错误:宝贝数据中的 item_weight 不是数字，不加载这个宝贝: 1kg")));
    EXPECT_EQ(front.log_lines.back(),
              gbk("加载失败的宝贝地址:\r\n") + PAGE + "812\r\n" + PAGE + "813\r\n" + PAGE + "814");
    // The title is stored whole but echoed cut.
    EXPECT_TRUE(front.logged(std::string(LOG_EXCERPT_BYTES, 'x') + gbk("…")));
    EXPECT_FALSE(front.logged(long_title));
}

TEST_F(loader_fixture, three_failed_items_make_one_log_entry) {
    // 901 and 903 are unusable replies that raise a question, and No skips them; 902 is reported
    // deleted and fails without one. All three must still end up together, in load order, in the
    // one closing entry.
    front.default_answer = answer::no;
    put_item("901", "<html>busy</html>");
    put_item("902", service_error("宝贝已被删除"));
    put_item("903", "{}");
    run({"901", "902", "903"});
    EXPECT_EQ(front.log_lines.back(), gbk("加载失败的宝贝地址:\r\n") +
                                          "http://item.taobao.com/item.htm?id=901\r\n"
                                          "http://item.taobao.com/item.htm?id=902\r\n"
                                          "http://item.taobao.com/item.htm?id=903");
}

// The body serves twice, as the reply the service sends and as the source of the excerpt expected
// in the log. The heading is converted to GBK before it is compared.
struct bad_reply_case {
    const char* name;
    std::string body;
    const char* heading;  // UTF-8
};

TEST_F(loader_fixture, unusable_replies_are_logged_asked_about_and_never_stored) {
    std::string long_html = "<html><body>" + std::string(400, 'x') + "</body></html>";
    std::string full = item_json("999", "t");
    const bad_reply_case cases[] = {
        {"empty reply", "", "错误: 无法解析宝贝的JSON数据"},
        {"HTML page", long_html, "错误: 无法解析宝贝的JSON数据"},
        {"truncated JSON", full.substr(0, full.size() / 2), "错误: 无法解析宝贝的JSON数据"},
        {"neither item nor error", R"({"result":1})", "错误:宝贝的JSON数据存在问题"},
        {"item without its object", R"({"item_get_response":{}})", "错误:宝贝的JSON数据存在问题"},
        // A record the mapping refuses: the member is named.
        {"title of the wrong type", R"({"item_get_response":{"item":{"num_iid":999,"title":5}}})",
         "错误:宝贝的JSON数据存在问题: 宝贝数据中 title 的类型不对"},
        {"no price", R"({"item_get_response":{"item":{"num_iid":999,"title":"t","cid":1}}})",
         "错误:宝贝的JSON数据存在问题: 宝贝数据缺少 price"},
    };
    for (const bad_reply_case& c : cases) {
        SCOPED_TRACE(c.name);
        front.log_lines.clear();
        front.boxes.clear();
        clear_rows();
        put_item("999", c.body);
        // The clock stands still, so from the second case on 998 comes from the cache. 999 is
        // never stored and is therefore requested in each case.
        put_item("998", item_json("998", "后一个"));
        run({"999", "998"});

        ASSERT_GE(front.log_lines.size(), 3u);
        EXPECT_EQ(front.log_lines[1], gbk(c.heading));
        // substr returns the whole body when it is shorter than the limit, so the same check
        // covers short replies, cut ones and the empty reply, which still gets its own empty line.
        EXPECT_EQ(front.log_lines[2], c.body.substr(0, ITEM_REPLY_EXCERPT));
        ASSERT_EQ(front.boxes.size(), 1u);
        EXPECT_EQ(front.boxes[0].title, gbk("提示"));
        EXPECT_EQ(front.boxes[0].icon, box_icon::warning);
        EXPECT_EQ(front.boxes[0].buttons, box_buttons::yes_no_cancel);
        EXPECT_EQ(front.boxes[0].text,
                  gbk("宝贝加载失败！\n\n如需重试，请点击 [是] 按钮。\n\n如需跳过，请点击 [否] "
                      "按钮。\n\n如需取消，请点击 [取消] 按钮。"));
        EXPECT_EQ(cached_rows("999"), 0);
        EXPECT_EQ(row_ids(), std::vector<std::string>{"998"});  // the run went on
        EXPECT_EQ(front.log_lines.back(), gbk("加载失败的宝贝地址:\r\n") + PAGE + "999");
    }
}

// An open-platform record that lacks optional members loads with neutral values, and the log
// names them.
TEST_F(loader_fixture, a_record_lacking_optional_members_loads_and_the_log_names_them) {
    std::string record = item_json("1001", "缺少可选项");
    // Each fragment must match the text of item_json exactly, including the comma behind it, so
    // that the record is still valid JSON once it is erased. The ASSERT_NE stops the test if
    // item_json is changed and a fragment is no longer found.
    for (const char* member : {R"("location":{"state":"浙江","city":"杭州"},)",
                               R"("valid_thru":7,)", R"("desc":"<p>d</p>",)"}) {
        const size_t at = record.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        record.erase(at, strlen(member));
    }
    put_item("1001", record);
    run({"1001"});
    EXPECT_EQ(row_ids(), std::vector<std::string>{"1001"});
    EXPECT_TRUE(front.boxes.empty());
    // The value filled in for valid_thru is 7, the same number item_json had before the erase, so
    // only this log line shows that a default was used.
    EXPECT_TRUE(
        front.logged(gbk("宝贝数据缺少可选项，已填默认值: location=\"\" valid_thru=7 desc=\"\"")))
        << testing::PrintToString(front.log_lines);
}

TEST_F(loader_fixture, an_address_the_request_cannot_have_is_named_in_the_log) {
    app_settings values = settings();
    // The account alone is as long as the whole address may be, so with the rest of the template
    // around it the address is certain to be too long.
    values.service_account = std::string(REQUEST_ADDRESS_MAX, 'a');
    settings_set(values);
    run({"42"});
    ASSERT_GE(front.log_lines.size(), 3u);
    EXPECT_EQ(front.log_lines[1], gbk("错误:"));
    EXPECT_EQ(front.log_lines[2], gbk("宝贝数据地址长于 8192 字节，不请求宝贝数据"));
    EXPECT_EQ(front.boxes.size(), 1u);

    // One placeholder instead of five: the template is refused before any request, and the reason
    // takes the same place in the log as the one above.
    values.ITEM_DATA_URL_TEMPLATE = "http://h/item?id=%s";
    settings_set(values);
    front.log_lines.clear();
    run({"43"});
    ASSERT_GE(front.log_lines.size(), 3u);
    EXPECT_EQ(front.log_lines[2],
              gbk("ITEM_DATA_URL_TEMPLATE 不是含 %d %s %s %s %d 的地址模板，不请求宝贝数据"));
}

TEST_F(loader_fixture, an_unreachable_service_logs_the_fetch_error) {
    // Relies on nothing listening on this port, so that connecting fails. The wording of the fetch
    // error is not fixed here, only that there is some.
    use_service("http://127.0.0.1:1");
    run({"42"});
    ASSERT_GE(front.log_lines.size(), 3u);
    EXPECT_EQ(front.log_lines[1], gbk("错误:"));
    EXPECT_FALSE(front.log_lines[2].empty());  // the fetch's own message
    EXPECT_EQ(front.boxes.size(), 1u);
    EXPECT_EQ(front.log_lines.back(), gbk("加载失败的宝贝地址:\r\n") + PAGE + "42");
}

// Answers the first question with Yes after the service has recovered.
struct recovering_asker : recording_ports {
    loader_fixture* fixture = nullptr;
    // The base class is called first so that the box is recorded; a size of 1 then marks the first
    // question. The loader waits for the answer, so the good record is in place before the retry
    // asks for it. The fixture pointer must be set before the run.
    answer ask(const prompt& question) override {
        const answer given = recording_ports::ask(question);
        if (boxes.size() == 1) {
            fixture->put_item("1101", item_json("1101", "重试成功"));
            return answer::yes;
        }
        return given;
    }
};

TEST_F(loader_fixture, yes_retries_the_same_item_at_once) {
    recovering_asker asking;
    asking.fixture = this;
    put_item("1101", service_error("请等待 30秒后再试"));
    // 300 more ids already listed make the batch large enough to be paced, without requests.
    for (const std::string& id : numbered_ids(300, 1102)) add_row(id.c_str());
    // 301 ids are just over the limit of 300, so the short pause applies. Only 1101 is not listed
    // yet; it is appended behind the 300 prepared rows and so ends up at index 300.
    run(numbered_ids(301, 1101), &asking);

    ASSERT_EQ(asking.boxes.size(), 1u);
    EXPECT_EQ(asking.boxes[0].text,
              gbk("请等待 30秒后再试\n\n\n如需跳过，请点击 [否] 按钮。\n\n如需取消，请点击 [取消] "
                  "按钮。"));
    ASSERT_EQ(space.list().size(), 301);
    EXPECT_EQ(space.list().at(300).id, "1101");
    EXPECT_EQ(space.list().at(300).title, gbk("重试成功"));
    EXPECT_EQ(front.log_lines[0], gbk("加载宝贝 ") + PAGE + "1101");
    EXPECT_EQ(front.log_lines[2],
              gbk("加载宝贝 ") + PAGE + "1101");  // again, without a pause first
    // Every item paused once, the retry did not.
    EXPECT_EQ(sleeps, std::vector<int>(301, ITEM_PACE_SHORT_MS));
}

TEST_F(loader_fixture, cancel_ends_the_run_after_the_pause) {
    put_item("1201", service_error("宝贝已被删除"));
    put_item("1202", "<html>");
    put_item("1203", item_json("1203", "不会加载"));
    front.answers = {answer::cancel};
    std::vector<std::string> ids = numbered_ids(501, 1201);
    // 501 ids select the long pause. 1201 fails without a question and is followed by a pause;
    // 1202 raises the question, Cancel answers it, and one more pause passes before the run ends.
    // That makes two pauses, and 1203 is never reached.
    run(ids);

    EXPECT_EQ(sleeps, (std::vector<int>{ITEM_PACE_LONG_MS, ITEM_PACE_LONG_MS}));
    EXPECT_TRUE((space.list().size() == 0));
    EXPECT_EQ(last.end, load_end::stopped);
    ASSERT_GE(front.log_lines.size(), 2u);
    EXPECT_EQ(front.log_lines[front.log_lines.size() - 2], gbk("宝贝加载已中止!"));
    // Only 1201 is listed as failed: the item at which the user cancelled is left out.
    EXPECT_EQ(front.log_lines.back(), gbk("加载失败的宝贝地址:\r\n") + PAGE + "1201");
    EXPECT_EQ(load.state(), load_state::idle);
}

// Presses stop while the first item is being loaded.
struct stopping_log : recording_ports {
    load_run* load = nullptr;
    // The first line is the page address, logged before the item is fetched, so the stop arrives
    // while that item is in hand. The number of lines only grows, so the stop is requested once.
    void log(const std::string& text) override {
        recording_ports::log(text);
        if (log_lines.size() == 1) (void)load->request_stop();
    }
};

TEST_F(loader_fixture, stop_lets_the_item_in_hand_finish) {
    stopping_log stopping;
    stopping.load = &load;
    put_item("1301", item_json("1301", "第一个"));
    put_item("1302", item_json("1302", "第二个"));
    run({"1301", "1302"}, nullptr, &stopping);

    ASSERT_EQ(space.list().size(), 1);
    EXPECT_EQ(space.list().at(0).id, "1301");
    // Nothing failed, so no list of addresses follows the closing line.
    EXPECT_EQ(stopping.log_lines.back(), gbk("宝贝加载已中止!"));
    EXPECT_EQ(last.end, load_end::stopped);
    EXPECT_EQ(load.state(), load_state::idle);
}

TEST_F(loader_fixture, pace_follows_the_batch_size) {
    EXPECT_EQ(item_loader_pace(0), 0);
    EXPECT_EQ(item_loader_pace(300), 0);
    EXPECT_EQ(item_loader_pace(301), ITEM_PACE_SHORT_MS);
    EXPECT_EQ(item_loader_pace(500), ITEM_PACE_SHORT_MS);
    EXPECT_EQ(item_loader_pace(501), ITEM_PACE_LONG_MS);
    EXPECT_EQ(ITEM_PACE_SHORT_MS, 200);
    EXPECT_EQ(ITEM_PACE_LONG_MS, 300);

    // Items skipped as listed are paced; the pause follows every one of them.
    const int sizes[] = {300, 301, 500, 501};
    for (int n : sizes) {
        SCOPED_TRACE(n);
        std::vector<std::string> ids = numbered_ids(n);
        clear_rows();
        for (const std::string& id : ids) add_row(id.c_str());
        sleeps.clear();
        run(ids);
        // Built as count and value: 300 items have pace 0 and give an empty vector, 301 items give
        // 301 entries of 200, and 501 items give 501 entries of 300.
        EXPECT_EQ(sleeps, std::vector<int>(item_loader_pace(n) ? n : 0, item_loader_pace(n)));
    }
}

TEST(load_pace, the_rest_is_estimated_from_the_items_so_far_and_the_pause) {
    // remaining_ms is -1 when nothing can be estimated yet, which differs from 0, the answer once
    // every item is done.
    struct estimate_case {
        const char* name;
        int done, total;
        int64_t elapsed_ms;
        int pace_ms;
        int64_t remaining_ms;
    };
    // The time per item is the larger of the observed average and the pause. With 10 of 400 done
    // in 5000 ms the average is 500, above the pause of 200, so 390 items need 195000 ms; done in
    // 100 ms the average is only 10 and the pause counts, giving 78000 ms. Where neither is above
    // zero, each remaining item counts as 1 ms.
    const estimate_case cases[] = {
        {"first item, no pause: nothing known", 0, 5, 0, 0, -1},
        {"first item, time gone but nothing done", 0, 5, 4000, 0, -1},
        {"first item of a paced batch: the pauses at least", 0, 501, 0, 300, 501 * 300},
        {"slower than the pause: the observed time", 10, 400, 5000, 200, 390 * 500},
        {"faster than the pause (cache hits): the pause", 10, 400, 100, 200, 390 * 200},
        {"no time measured: never nothing", 3, 5, 0, 0, 2},
        {"a clock that went back", 2, 4, -50, 0, 2},
        {"the last item in hand", 499, 500, 99800, 200, 200},
        {"every item done", 5, 5, 1000, 0, 0},
    };
    for (const estimate_case& c : cases)
        EXPECT_EQ(c.remaining_ms, load_remaining_ms(c.done, c.total, c.elapsed_ms, c.pace_ms))
            << c.name;
}

TEST(load_pace, durations_are_plain_chinese_in_whole_seconds_rounded_up) {
    // Rounding up comes before the split into units, so 59001 ms becomes 60 seconds and reads as
    // one minute, not as 59 or 60 seconds. Units below the largest one shown take two digits: 7389
    // seconds are 2 hours, 03 minutes and 09 seconds.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 秒"},
        {1, "1 秒"},
        {1000, "1 秒"},
        {1001, "2 秒"},
        {42000, "42 秒"},
        {59001, "1 分 00 秒"},
        {65000, "1 分 05 秒"},
        {3599000, "59 分 59 秒"},
        {3600000, "1 小时 00 分 00 秒"},
        {7389000, "2 小时 03 分 09 秒"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(text, load_duration_text(ms)) << ms;
    // A remaining time of -1 leaves out the estimate and keeps only the position in the batch.
    EXPECT_EQ(gbk_from_utf8("正在加载 1 / 5"), load_pace_text(1, 5, -1));
    EXPECT_EQ(gbk_from_utf8("正在加载 12 / 1000, 预计还需 1 分 05 秒"),
              load_pace_text(12, 1000, 65000));
}

// The pace line before every item, from the loader's own clock; empty once the run is over.
TEST_F(loader_fixture, the_pace_line_follows_the_run_and_is_cleared_at_its_end) {
    // Starts far from zero, so an estimate based on the clock's reading instead of the time since
    // the run began would come out wrong.
    fake_ms = 1000000;
    item_loader_set_clock(fake_ms_clock);
    item_loader_set_sleep(advancing_sleep);
    // A paced batch: 501 ids already listed, each skipped and followed by the long pause.
    std::vector<std::string> ids = numbered_ids(501);
    for (const std::string& id : ids) add_row(id.c_str());
    run(ids);
    // One text before each of the 501 items, and the empty one that clears the line.
    ASSERT_EQ(front.pace_texts.size(), 502u);
    // 501 pauses of 300 ms are 150300 ms, rounded up to 151 seconds. One item later 500 pauses
    // make exactly 150 seconds, at index 301 the remaining 200 make 60, and the last 300 ms still
    // show as 1 second.
    EXPECT_EQ(front.pace_texts[0], gbk_from_utf8("正在加载 1 / 501, 预计还需 2 分 31 秒"));
    EXPECT_EQ(front.pace_texts[1], gbk_from_utf8("正在加载 2 / 501, 预计还需 2 分 30 秒"));
    EXPECT_EQ(front.pace_texts[301], gbk_from_utf8("正在加载 302 / 501, 预计还需 1 分 00 秒"));
    EXPECT_EQ(front.pace_texts[500], gbk_from_utf8("正在加载 501 / 501, 预计还需 1 秒"));
    EXPECT_EQ(front.pace_texts[501], "");
    EXPECT_EQ(front.status_parts[1], gbk_from_utf8("添加宝贝: 501/501..."));  // as it always was

    // A small batch loads without pauses: no estimate before the first item is done.
    front.pace_texts.clear();
    put_item("2001", item_json("2001", "a"));
    put_item("2002", item_json("2002", "b"));
    // Without pauses the fake clock does not move, so the second line rests on the minimum of 1 ms
    // for the remaining item, which rounds up to 1 second.
    run({"2001", "2002"});
    EXPECT_EQ(front.pace_texts,
              (std::vector<std::string>{gbk_from_utf8("正在加载 1 / 2"),
                                        gbk_from_utf8("正在加载 2 / 2, 预计还需 1 秒"), ""}));
}

TEST_F(loader_fixture, cache_hits_are_not_paced) {
    std::vector<std::string> ids = numbered_ids(301, 5000);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data.file("sql.db").c_str(), &db), SQLITE_OK);
    // One transaction for all rows spares a commit for each insert. The rows carry the time T0, at
    // which the clock still stands, so they are fresh.
    std::string rows = "begin;";
    for (const std::string& id : ids)
        rows += "insert into cache(title, price, num_id, atTime) values('cached', '1.00', '" + id +
                "', " + std::to_string(T0) + ");";
    ASSERT_EQ(sqlite3_exec(db, (rows + "commit;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    run(ids);
    EXPECT_EQ(static_cast<size_t>(space.list().size()), 301u);
    EXPECT_TRUE(front.boxes.empty());
    // 301 ids would be paced, and ids skipped as listed are, but an item answered by the cache
    // costs no pause.
    EXPECT_TRUE(sleeps.empty());
}

// A source answering from a script: one reply per call, the ids it was asked for, and a pace.
struct scripted_source : item_source {
    std::vector<source_reply> replies;
    std::vector<std::string> asked;
    int pace = 0;
    bool reuse = true;
    // The id is noted before the script is consulted, so asked also shows calls beyond its end;
    // those get a default reply. The second argument plays no part in the answer.
    source_reply fetch(const std::string& id, int) override {
        asked.push_back(id);
        if (replies.empty()) return {};
        source_reply next = replies.front();
        replies.erase(replies.begin());
        return next;
    }
    // Ignores the batch size, so even a load of two items can be paced, unlike one from the
    // service.
    int pace_ms(int) const override { return pace; }
    bool reuses_cache() const override { return reuse; }
};

source_reply record_reply(const std::string& body, std::vector<std::string> notes = {}) {
    source_reply r;
    r.result = 1;
    r.body = body;
    r.notes = std::move(notes);
    return r;
}

// The tests use two results: 0 is a failed item, about which the user is asked, and -1 means that
// the source cannot go on, which ends the load without a question.
source_reply failed_reply(int result, const std::string& utf8_line) {
    source_reply r;
    r.result = result;
    r.error = {gbk(utf8_line.c_str())};
    return r;
}

// Every source goes through the one path: its notes before the record, its failures logged and
// asked about, its pace after each item it was asked for (and in the pace line), the cache
// before it.
TEST_F(loader_fixture, a_source_is_asked_for_each_item_and_loads_the_same_way) {
    fake_ms = 0;
    item_loader_set_clock(fake_ms_clock);
    item_loader_set_sleep(advancing_sleep);
    scripted_source source;
    source.pace = 3000;
    source.replies = {record_reply(item_json("3001", "网页宝贝"), {gbk("宝贝网页: 读到: x")}),
                      failed_reply(0, "宝贝网页没有数据")};
    // One reply succeeds and one fails, so a single log shows both orders: notes between address
    // and title for the first, the error heading and the source's own line for the second.
    run({"3001", "3002"}, nullptr, nullptr, &source);
    EXPECT_EQ(source.asked, (std::vector<std::string>{"3001", "3002"}));
    EXPECT_EQ(row_ids(), std::vector<std::string>{"3001"});
    EXPECT_EQ(front.log_lines,
              (std::vector<std::string>{
                  gbk("加载宝贝 ") + PAGE + "3001", gbk("宝贝网页: 读到: x"), gbk("网页宝贝"),
                  gbk("加载宝贝 ") + PAGE + "3002", gbk("错误:"), gbk("宝贝网页没有数据"),
                  gbk("宝贝已加载完成!"), gbk("加载失败的宝贝地址:\r\n") + PAGE + "3002"}));
    EXPECT_EQ(front.boxes.size(), 1u);  // the generic question, answered No
    EXPECT_EQ(sleeps, (std::vector<int>{3000, 3000}));
    // The pause counts in the estimate of a small batch too.
    ASSERT_GE(front.pace_texts.size(), 2u);
    // Nothing has been measured yet, so the two pauses of 3000 ms make 6 seconds. After the first
    // item the average is also 3000 ms, which leaves 3 seconds for the second.
    EXPECT_EQ(front.pace_texts[0], gbk("正在加载 1 / 2, 预计还需 6 秒"));
    EXPECT_EQ(front.pace_texts[1], gbk("正在加载 2 / 2, 预计还需 3 秒"));
    EXPECT_EQ(cached_rows("3001"), 1);

    // Within the reuse time the cache answers for a source that allows it, without asking.
    front.log_lines.clear();
    sleeps.clear();
    clear_rows();
    run({"3001"}, nullptr, nullptr, &source);
    // Still the two calls of the first run: the cached row answered, and therefore no pause
    // followed.
    EXPECT_EQ(source.asked.size(), 2u);
    EXPECT_EQ(row_ids(), std::vector<std::string>{"3001"});
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(loader_fixture, a_source_that_cannot_go_on_stops_the_load_without_a_question) {
    scripted_source source;
    source.replies = {failed_reply(-1, "需要用户在浏览器窗口中操作的网页: http://h/login")};
    run({"3101", "3102"}, nullptr, nullptr, &source);
    EXPECT_EQ(source.asked, std::vector<std::string>{"3101"});
    EXPECT_TRUE(front.boxes.empty());
    EXPECT_EQ(last.end, load_end::stopped);
    // The item in hand counts as failed here, unlike one at which the user cancels. 3102 was never
    // asked for and is not listed.
    EXPECT_EQ(last.failed, std::vector<std::string>{"3101"});
    EXPECT_EQ(front.log_lines,
              (std::vector<std::string>{gbk("加载宝贝 ") + PAGE + "3101", gbk("错误:"),
                                        gbk("需要用户在浏览器窗口中操作的网页: http://h/login"),
                                        gbk("宝贝加载已中止!"),
                                        gbk("加载失败的宝贝地址:\r\n") + PAGE + "3101"}));
}

// Records read beforehand are the newer word: a fresh cached row does not stand in for them.
TEST_F(loader_fixture, a_record_source_replaces_a_fresh_cached_row) {
    put_item("3201", item_json("3201", "服务的版本"));
    // Leaves a row in the cache that is still fresh in the next run, because the clock does not
    // move. Loaded from the service, the old title would come back.
    run({"3201"});
    clear_rows();
    record_source records;
    records.add("3201", item_json("3201", "文件的版本"), {});
    run({"3201"}, nullptr, nullptr, &records);
    EXPECT_EQ(space.list().at(0).title, gbk("文件的版本"));
    stored_item stored;
    ASSERT_EQ(store_read_item(space.items(), "3201", &stored), 1);
    EXPECT_EQ(stored.title, gbk("文件的版本"));
    // The batch size makes no difference to this source: a load of 1000 from the service would get
    // the long pause.
    EXPECT_EQ(records.pace_ms(1000), 0);
    // An id it holds no record of is a failed item, asked about.
    front.boxes.clear();
    run({"3202"}, nullptr, nullptr, &records);
    EXPECT_EQ(front.boxes.size(), 1u);
}

// Records read beforehand are stored LOAD_STORE_BATCH to a transaction: every one of a load
// larger than a batch is in the store when it ends, and a batch that cannot be stored is the
// failure the program cannot pass.
TEST_F(loader_fixture, records_read_beforehand_are_stored_in_batches_and_all_of_them) {
    record_source records;
    std::vector<std::string> ids;
    // Three more than a batch leaves a remainder that never fills one, so the test fails if the
    // rows still waiting at the end of the load are not stored.
    for (size_t i = 0; i < LOAD_STORE_BATCH + 3; i++) {
        ids.push_back(std::to_string(500000 + i));
        records.add(ids.back(), item_json(ids.back(), "批量"), {});
    }
    run(ids, nullptr, nullptr, &records);
    EXPECT_EQ(last.end, load_end::done);
    EXPECT_EQ(static_cast<size_t>(space.list().size()), ids.size());
    // The first id, the last one of the full batch and the last one of the remainder, so both
    // transactions are checked.
    for (const std::string& id : {ids.front(), ids[LOAD_STORE_BATCH - 1], ids.back()}) {
        stored_item stored;
        EXPECT_EQ(store_read_item(space.items(), id.c_str(), &stored), 1) << id;
    }

    refuse_inserts();
    clear_rows();
    record_source more;
    more.add("600001", item_json("600001", "存不下"), {});
    // A single record does not fill a batch, so the refused insert is met when the remainder is
    // stored, and that must be fatal as well.
    run({"600001"}, nullptr, nullptr, &more);
    EXPECT_EQ(last.end, load_end::fatal);
    EXPECT_EQ(last.fatal_text, gbk("宝贝数据保存到数据库失败"));
}

// With ITEM_SOURCE = page a workspace loads through its front end's page source; one without
// such a source stops at the first item.
TEST_F(loader_fixture, the_setting_chooses_the_workspace_source) {
    app_settings values = settings();
    values.ITEM_SOURCE = item_source_kind::page;
    settings_set(values);
    (void)space.run_load({"3301"}, &front);
    // The run without a page source neither lists nor stores 3301, so the same id can be loaded
    // again below.
    EXPECT_TRUE(log_contains(gbk("这个程序没有宝贝网页来源")));
    scripted_source source;
    source.replies = {record_reply(item_json("3301", "网页来源"))};
    space.set_page_source(&source);
    (void)space.run_load({"3301"}, &front);
    EXPECT_EQ(source.asked, std::vector<std::string>{"3301"});
    EXPECT_EQ(row_ids(), std::vector<std::string>{"3301"});
    // The source is a local of this test, while the workspace lives on into TearDown, so the
    // pointer has to be taken back before it dangles.
    space.set_page_source(nullptr);
}

TEST_F(loader_fixture, a_failing_insert_ends_the_load_as_a_failure_the_program_cannot_pass) {
    refuse_inserts();
    put_item("1401", item_json("1401", "存不下"));
    run({"1401", "1402"});

    // The load ends there; the program (which shows the box) cannot go on.
    EXPECT_EQ(last.end, load_end::fatal);
    EXPECT_EQ(last.fatal_text, gbk("宝贝数据保存到数据库失败"));
    EXPECT_TRUE(front.boxes.empty());
    // The item was fetched but could not be stored, and then it must not appear in the list
    // either. 1402 is not even begun.
    EXPECT_TRUE((space.list().size() == 0));
    EXPECT_FALSE(log_contains(gbk("加载宝贝 ") + PAGE + "1402"));
}

TEST_F(loader_fixture, an_unusable_cache_still_lists_the_item) {
    // A foreign sql.db without the table: lookups and inserts cannot be prepared.
    space.items().close();
    temp_dir other;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.file("sql.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table other(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(space.items().open(other.path.c_str()), 1);
    put_item("1501", item_json("1501", "照样列出"));
    run({"1501"});
    EXPECT_EQ(row_ids(), std::vector<std::string>{"1501"});
    // A statement that cannot be prepared leaves the load running without a cache, while an insert
    // that is refused when it runs ends the load as fatal.
    EXPECT_EQ(last.end, load_end::done);
}

TEST_F(loader_fixture, the_request_carries_the_five_values) {
    app_settings values = settings();
    values.ITEM_DATA_URL_TEMPLATE = "http://h/item?r=%d&code=%s&account=%s&id=%s&n=%d";
    values.service_code = "c0de";
    values.service_account = "a b&c";
    settings_set(values);
    // Indexed by the value of r itself, so entries 1 to 3 are used and entry 0 stays false.
    bool seen[4] = {};
    // The value of r varies from call to call. With 200 addresses it is practically certain that
    // each of the three values turns up.
    for (int i = 0; i < 200; i++) {
        std::string address;
        ASSERT_EQ(item_request_address("123", 7, &address), 1);
        int r = address[strlen("http://h/item?r=")] - '0';
        ASSERT_TRUE(r >= 1 && r <= 3) << address;
        seen[r] = true;
        // r is a single digit, so cutting at the length of the prefix with one digit works for all
        // three values.
        std::string rest = address.substr(strlen("http://h/item?r=1"));
        // A space may be encoded as + or as %20, and both are accepted. The & inside the account
        // must be encoded, or it would end the parameter early.
        ASSERT_TRUE(rest == "&code=c0de&account=a+b%26c&id=123&n=7" ||
                    rest == "&code=c0de&account=a%20b%26c&id=123&n=7")
            << address;
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);

    // A template that would make printf read missing arguments is refused.
    values.ITEM_DATA_URL_TEMPLATE = "http://h/item?id=%s&x=%s";
    settings_set(values);
    std::string address;
    EXPECT_EQ(item_request_address("123", 7, &address), 0);

    // So is one that would be longer than REQUEST_ADDRESS_MAX: at the limit, and one past it.
    values.ITEM_DATA_URL_TEMPLATE = "http://h/%d%s%s%s%d";
    values.service_code = "";
    // The prefix is 9 characters long, so the fixed part comes to 9 + 1 + 3 + 1 = 14. The account
    // fills the rest with letters that need no encoding, one character each: without extra the
    // address is exactly REQUEST_ADDRESS_MAX long and is accepted, with one more it is refused.
    const size_t fixed = std::string("http://h/").size() + 1 + 3 + 1;  // r, the id, the rows
    for (size_t extra : {size_t(0), size_t(1)}) {
        values.service_account = std::string(REQUEST_ADDRESS_MAX - fixed + extra, 'a');
        settings_set(values);
        EXPECT_EQ(item_request_address("123", 7, &address), extra ? 0 : 1) << extra;
        if (!extra) {
            EXPECT_EQ(address.size(), REQUEST_ADDRESS_MAX);
        }
    }
}

}  // namespace

namespace {

TEST_F(loader_fixture, every_demo_catalogue_item_loads) {
    // A second service beside the fixture's own, which goes on running unused. use_service has to
    // follow the start, since it points the requests at this service's base.
    vendor_service demo;
    ASSERT_EQ(demo.start(demo_catalogue()), 1);
    use_service(demo.base);
    std::vector<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator(demo_catalogue() + "/items"))
        ids.push_back(entry.path().stem().string());
    // A directory is listed in no particular order; sorting makes the order of the load, and so of
    // its log, the same on every run.
    std::sort(ids.begin(), ids.end());
    run(ids);

    EXPECT_TRUE(front.boxes.empty());
    ASSERT_EQ(static_cast<size_t>(space.list().size()), ids.size() - 1);  // all but the deleted one
    for (const list_item& row : space.list().rows()) {
        EXPECT_FALSE(row.title.empty()) << row.id;
        EXPECT_FALSE(row.price.empty()) << row.id;
    }
    // The one deleted record of the catalogue has to be the only address here. A further failing
    // record would break this line as well as the row count above.
    EXPECT_EQ(front.log_lines.back(), gbk("加载失败的宝贝地址:\r\n") + PAGE + "608112340199");
}

}  // namespace
