#include "acquire/item_loader.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "acquire/item_ids.h"
#include "acquire/item_record.h"
#include "acquire/item_source.h"
#include "acquire/load_pace.h"
#include "acquire/load_run.h"
#include "model/item_list.h"
#include "store/item_edits.h"
#include "store/item_rows.h"
#include "store/store.h"
#include "util/digest.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/gbk_text.h"

namespace {

// What the loop does after an item.
enum class next_step {
    paced,    // pause, then the next id
    at_once,  // the next id without a pause (cache hit)
    retry,    // the same id again at once
    fatal,    // the process is ending
};

void real_sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void (*g_sleep)(int) = real_sleep;

int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t (*g_now_ms)() = steady_ms;

struct run_state {
    load_job& job;
    item_source* source;  // the job's, or the vendor's
    load_result result;
    // The records of a source whose records come at once, listed and stored LOAD_STORE_BATCH to
    // a transaction; any other source's are stored one by one, as each needs a fetch anyway.
    bool batched = false;
    std::vector<item_record> unstored;
};

// Stores the records listed but not stored yet; false (the fatal text set) when that fails.
bool store_unstored(run_state& run) {
    if (run.unstored.empty()) return true;
    std::vector<const item_record*> records;
    for (const item_record& record : run.unstored) records.push_back(&record);
    const bool stored = store_insert_items_with(*run.job.items, records, {}) >= 0;
    run.unstored.clear();
    if (!stored) run.result.fatal_text = GBK_TEXT("宝贝数据保存到数据库失败");
    return stored;
}

void log_text(run_state& run, const std::string& text) {
    run.job.log->log(text);
}

void add_failed(run_state& run, const char* id) {
    run.result.failed.emplace_back(id);
}

// Yes retries, No records the id and goes on, Cancel stops the run.
next_step ask(run_state& run, const char* id, const std::string& text) {
    prompt question;
    question.title = GBK_TEXT("提示");
    question.icon = box_icon::warning;
    question.buttons = box_buttons::yes_no_cancel;
    question.text = text;
    const answer given = run.job.prompt->ask(question);
    if (given == answer::yes) return next_step::retry;
    if (given == answer::cancel) {
        (void)run.job.run->request_stop();
    } else {
        add_failed(run, id);
    }
    return next_step::paced;
}

next_step ask_generic(run_state& run, const char* id) {
    return ask(run, id,
               GBK_TEXT("宝贝加载失败！\n\n如需重试，请点击 [是] 按钮。\n\n如需跳过，请点击 [否] "
                        "按钮。\n\n如需取消，请点击 [取消] 按钮。"));
}

// The service asked the user to wait: its own message, followed by the skip and cancel hints.
next_step ask_with_service_message(run_state& run, const char* id, const std::string& message) {
    return ask(
        run, id,
        message + GBK_TEXT("\n\n\n如需跳过，请点击 [否] 按钮。\n\n如需取消，请点击 [取消] 按钮。"));
}

// An edited row is replaced only when the user says so: Yes fetches the item again (its new row
// replaces the edited one once stored, so a failed fetch loses nothing), No keeps the edit.
bool replace_edited(run_state& run, const char* id, const char* title) {
    prompt question;
    question.title = GBK_TEXT("询问");
    question.icon = box_icon::question;
    question.buttons = box_buttons::yes_no;
    question.text = gbk_printf(
        "宝贝 %s (%s) 已编辑过，重新加载会覆盖所做的修改。\n\n是否重新加载？\n\n"
        "[是] 重新加载，[否] 保留修改。",
        id, title);
    question.preferred = answer::no;  // Enter never throws an edit away
    if (run.job.prompt->ask(question) == answer::yes) return true;
    log_text(run, gbk_printf("宝贝 %s 已编辑过，保留修改，未重新加载", id));
    return false;
}

// A fresh cached row is listed at once; a stale one is deleted so that the item is fetched,
// unless it holds an edit the user keeps.
bool listed_from_cache(run_state& run, const char* id) {
    std::string title, price;
    long long at_time = 0;
    store& items = *run.job.items;
    if (store_lookup(items, id, &title, &price, &at_time) != 1) return false;
    // A source whose record is the newer word treats every row as stale.
    if (!store_is_fresh(at_time) || !run.source->reuses_cache()) {
        if (store_item_edited(items, id) != 1) {
            (void)store_delete_item(items, id);
            return false;
        }
        if (replace_edited(run, id, title.c_str())) return false;
    }
    log_text(run, log_excerpt(title));
    run.job.list->append(make_list_item(id, title, price));
    return true;
}

// The first ITEM_REPLY_EXCERPT bytes of a reply as received, up to a NUL byte.
std::string reply_excerpt(const std::string& body) {
    const size_t length = std::min<size_t>(body.size(), ITEM_REPLY_EXCERPT);
    return std::string(body.data(), strnlen(body.data(), length));
}

next_step handle_service_error(run_state& run, const char* id, const std::string& sub_msg) {
    log_text(run, GBK_TEXT("错误:") + log_excerpt(sub_msg) + "\n");
    if (sub_msg.find(GBK_TEXT("没有找到宝贝")) != std::string::npos ||
        sub_msg.find(GBK_TEXT("已被删除")) != std::string::npos) {
        add_failed(run, id);
        return next_step::paced;
    }
    if (sub_msg.find(GBK_TEXT("请等待 ")) != std::string::npos)
        return ask_with_service_message(run, id, sub_msg);
    return ask_generic(run, id);
}

next_step store_and_list(run_state& run, const item_record& record) {
    if (run.batched) {
        run.unstored.push_back(record);
        if (run.unstored.size() >= LOAD_STORE_BATCH && !store_unstored(run))
            return next_step::fatal;
    } else if (store_insert_item(*run.job.items, record) < 0) {
        run.result.fatal_text = GBK_TEXT("宝贝数据保存到数据库失败");
        return next_step::fatal;
    }
    log_text(run, log_excerpt(record.title));
    run.job.list->append(make_list_item(record.num_id, record.title, record.price));
    return next_step::paced;
}

// A record whose number-like texts are not numbers would break the package line: refused.
next_step refuse_bad_number(run_state& run, const char* id, const bad_number& bad) {
    log_text(run, GBK_TEXT("错误:宝贝数据中的 ") + std::string(bad.column) +
                      GBK_TEXT(" 不是数字，不加载这个宝贝: ") + log_excerpt(*bad.value));
    add_failed(run, id);
    return next_step::paced;
}

next_step handle_reply(run_state& run, const char* id, const std::string& body) {
    json_document document = decode_item_reply(body.data(), body.size());
    item_reply_class reply = classify_item_reply(document.get());
    item_record record;
    item_record_note note;
    if (reply.kind == item_reply_kind::item && !map_item_record(reply.item, &record, &note))
        reply.kind = item_reply_kind::malformed;
    document.reset();
    switch (reply.kind) {
        case item_reply_kind::unparseable:
            log_text(run, GBK_TEXT("错误: 无法解析宝贝的JSON数据"));
            log_text(run, reply_excerpt(body));
            return ask_generic(run, id);
        case item_reply_kind::malformed: {
            // The member the mapping refused, when it was the mapping that refused.
            const std::string why = item_record_note_text(note);
            log_text(run, GBK_TEXT("错误:宝贝的JSON数据存在问题") +
                              (why.empty() ? std::string() : ": " + why));
            log_text(run, reply_excerpt(body));
            return ask_generic(run, id);
        }
        case item_reply_kind::service_error:
            return handle_service_error(run, id, reply.sub_msg);
        case item_reply_kind::item:
            break;
    }
    // The optional members the record lacked, and the neutral values they were given.
    if (!note.filled.empty()) log_text(run, item_record_note_text(note));
    const bad_number bad = find_bad_number(record);
    if (bad.column) return refuse_bad_number(run, id, bad);
    return store_and_list(run, record);
}

next_step fetch_item(run_state& run, const char* id) {
    source_reply reply = run.source->fetch(id, run.job.list->size());
    for (const std::string& note : reply.notes) log_text(run, note);
    if (reply.result == 1) return handle_reply(run, id, reply.body);
    log_text(run, GBK_TEXT("错误:"));
    for (const std::string& line : reply.error) log_text(run, line);
    if (reply.result == 0) return ask_generic(run, id);
    // The source cannot go on (a page needs the user where no window can show it).
    add_failed(run, id);
    (void)run.job.run->request_stop();
    return next_step::at_once;
}

next_step load_one(run_state& run, const char* id) {
    log_text(run, GBK_TEXT("加载宝贝 ") + item_page_address(id));
    if (run.job.list->contains(id)) {
        log_text(run, GBK_TEXT("宝贝已在列表中"));
        return next_step::paced;
    }
    if (listed_from_cache(run, id)) return next_step::at_once;
    return fetch_item(run, id);
}

// The end notification comes last: the dialog that hears it may close, start another run or
// free what the job pointed to, so the worker touches nothing shared after it.
load_result finish(run_state& run, bool fatal) {
    load_job& job = run.job;
    const bool stopped = job.run->stop_requested();
    run.result.end = fatal ? load_end::fatal : stopped ? load_end::stopped : load_end::done;
    if (!fatal) {
        job.progress->set_status(status_part::pace, "");
        log_text(run, stopped ? GBK_TEXT("宝贝加载已中止!") : GBK_TEXT("宝贝已加载完成!"));
        if (!run.result.failed.empty())
            log_text(run, GBK_TEXT("加载失败的宝贝地址:\r\n") +
                              item_page_address_list(run.result.failed));
    }
    (void)job.run->end();
    if (job.runs) job.runs->run_changed();
    load_result result = std::move(run.result);
    const std::function<void(const load_result&)> on_end = std::move(job.on_end);
    if (on_end) on_end(result);
    return result;
}

void* loader_thread(void* argument) {
    std::unique_ptr<load_job> job(static_cast<load_job*>(argument));
    (void)item_loader_run(std::move(*job));
    return nullptr;
}

}  // namespace

void item_loader_set_sleep(void (*sleep_ms)(int)) {
    g_sleep = sleep_ms ? sleep_ms : real_sleep;
}

void item_loader_set_clock(int64_t (*now_ms)()) {
    g_now_ms = now_ms ? now_ms : steady_ms;
}

load_result item_loader_run(load_job job) {
    vendor_source vendor;
    run_state run{job, job.source ? job.source : &vendor, {}};
    load_run* load = job.run;
    seed_random();
    // item_loader_start has already started the run; a stop requested since then must survive.
    if (load->state() == load_state::idle) (void)load->start();
    if (job.runs) job.runs->run_changed();
    const int n = static_cast<int>(job.ids.size());
    run.result.asked = n;
    const int pace = run.source->pace_ms(n);
    run.batched = run.source->comes_at_once();
    bool fatal = false;
    char progress[64];
    const int64_t started = g_now_ms();
    for (int i = 0; i < n && !load->stop_requested();) {
        const char* id = job.ids[static_cast<size_t>(i)].c_str();
        snprintf(progress, sizeof progress, "%s%d/%d...", GBK_TEXT("添加宝贝: "), i + 1, n);
        job.progress->set_status(status_part::position, progress);
        const int64_t remaining = load_remaining_ms(i, n, g_now_ms() - started, pace);
        job.progress->set_status(status_part::pace, load_pace_text(i + 1, n, remaining));
        next_step step = load_one(run, id);
        if (step == next_step::fatal) {
            fatal = true;
            break;
        }
        if (step == next_step::retry) continue;
        if (step == next_step::paced && pace > 0) g_sleep(pace);
        i++;
    }
    // Stopped or done, what was listed is in the store before the load ends.
    if (!fatal && !store_unstored(run)) fatal = true;
    return finish(run, fatal);
}

int item_loader_start(load_job job) {
    load_run* load = job.run;
    if (!load->start()) return 0;
    auto* start = new load_job(std::move(job));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attributes, loader_thread, start);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete start;
        (void)load->end();
        return -1;
    }
    return 1;
}
