/*
 * Fetches the start-up answer, checks and parses it, publishes its ids as the shared
 * property_filter_list and then acts on its status. Work runs on a detached thread that sets the
 * window title first and reports through a callback; startup_exchange holds the sequence itself.
 * The answer is checked before it is parsed, because the parser accepts whatever text it gets.
 * Failures are logged, shown in a box and returned as an outcome with code -1.
 */
#include "app/startup_exchange.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/service_address.h"
#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "net/http.h"
#include "util/console_lines.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/gbk_text.h"
#include "util/text.h"

namespace {

constexpr int FILTER_LIST_CAPACITY = 128;
constexpr int FILTER_LIST_GROWTH = 32;

answer show(const ports& to_user, box_icon icon, box_buttons buttons, const char* utf8_text) {
    prompt box = notice("提示", icon, gbk_from_utf8(utf8_text));
    box.buttons = buttons;
    // A question gets Yes as its preferred answer; a box with only OK keeps what notice set.
    if (buttons != box_buttons::ok) box.preferred = answer::yes;
    return to_user.prompt->ask(box);
}

// The shell port is optional, and without it the address is skipped; the prompt and log ports are
// used unchecked and must be set.
void open_address(const ports& to_user, const std::string& address) {
    if (to_user.shell) to_user.shell->open_address(address);
}

// Status "1" goes on to the default outcome whether or not the user opens the page. Status "2"
// ends with code 0 once the box is answered, so it does not count as a failure. "0" shows nothing.
startup_outcome act_on_status(const ports& to_user, const std::string& status) {
    if (status == "1") {
        if (show(to_user, box_icon::question, box_buttons::yes_no,
                 "检查到新的版本，是否需要进入官网下载新版本？") == answer::yes)
            open_address(to_user, settings().DOWNLOAD_PAGE);
    } else if (status == "2") {
        show(to_user, box_icon::information, box_buttons::ok,
             "软件最近有重要升级，请到官网下载最新版使用！");
        open_address(to_user, settings().DOWNLOAD_PAGE);
        return {false, 0, ""};
    }
    return {};
}

// Says why there is no answer in the log, then shows the fatal box: the program is to end with
// -1. The reason stays in the outcome for a console whose log goes elsewhere.
startup_outcome fail_exchange(const ports& to_user, const std::string& gbk_why) {
    to_user.log->log(gbk_why);
    show(to_user, box_icon::error, box_buttons::ok, "无法获取类目属性等信息，请重试！");
    return {false, -1, gbk_why};
}

// Asks the service for its answer: true with it in *answer; false when there is none, with the
// failed outcome in *failed.
bool fetch_startup_answer(const ports& to_user, const std::string& format, startup_answer* answer,
                          startup_outcome* failed) {
    std::string address;
    address_fill filled = fill_service_address(format, settings().service_code, &address);
    if (filled == address_fill::too_long) {
        *failed = fail_exchange(
            to_user, gbk_printf("启动检查失败：地址超过 %zu 字节，未请求", REQUEST_ADDRESS_MAX));
        return false;
    }
    if (filled != address_fill::ok) {
        *failed = fail_exchange(to_user,
                                GBK_TEXT("启动检查失败：STARTUP_URL_TEMPLATE 不是可用的地址模板"));
        return false;
    }
    // The log lines name the address in this form, made from the template alone, rather than the
    // filled one, which was built with service_code.
    const std::string shown = service_address_shown(format);
    http_result_ptr result(http_get(address.c_str(), nullptr, 1, 0));
    if (!result->success) {
        *failed = fail_exchange(to_user, GBK_TEXT("启动检查失败：") + shown + GBK_TEXT("：") +
                                             (result->error_message ? result->error_message : ""));
        return false;
    }
    std::string reason;
    // The check gets the body's length because the parser reads only up to the first null byte;
    // without it, an answer with such a byte would be parsed cut short.
    if (!startup_answer_readable(result->body, size_t(result->body_length), &reason)) {
        *failed = fail_exchange(
            to_user, GBK_TEXT("启动检查的回复无法使用：") + shown + GBK_TEXT("：") + reason);
        return false;
    }
    parse_startup_answer(result->body, answer);
    return true;
}

struct thread_start {
    ports to_user;
    std::function<void(startup_outcome)> on_end;
};

// Takes ownership of the argument and frees it on return. The callback runs on this thread, not on
// the one that started it.
void* startup_thread_entry(void* argument) {
    std::unique_ptr<thread_start> start(static_cast<thread_start*>(argument));
    const startup_outcome outcome = startup_thread_body(start->to_user);
    if (start->on_end) start->on_end(outcome);
    return nullptr;
}

}  // namespace

// "1^11,,22^hi" gives status "1", ids 11 and 22, and message "hi"; empty pieces between commas are
// skipped. The splitting needs a writable cursor, so it works on copies and leaves the body
// untouched. A null body gives empty fields.
void parse_startup_answer(const char* body, startup_answer* out) {
    *out = startup_answer{};
    std::string copy = body ? body : "";
    char* cursor = copy.data();
    const char* fields[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3 && cursor; i++) fields[i] = split_next(&cursor, "^");
    out->status = fields[0] ? fields[0] : "";
    out->message = fields[2] ? fields[2] : "";
    if (!fields[1]) return;
    std::string list = fields[1];
    char* ids = list.data();
    while (ids) {
        const char* piece = split_next(&ids, ",");
        if (*piece) out->ids.emplace_back(piece);
    }
}

// Returns 1 when the body can be parsed, else 0 with the reason in GBK. A null body counts as
// empty, whatever the length, and fails for want of separators. "0^^" passes: the ids and the
// message may be empty.
int startup_answer_readable(const char* body, size_t length, std::string* reason) {
    std::string_view text(body ? body : "", body ? length : 0);
    if (text.find('\0') != std::string_view::npos) {
        *reason = GBK_TEXT("回复含有空字节");
        return 0;
    }
    size_t first = text.find('^');
    if (first == std::string_view::npos || text.find('^', first + 1) == std::string_view::npos) {
        *reason = gbk_printf("回复不是“状态^属性^消息”的形式（%zu 字节）", text.size());
        return 0;
    }
    std::string_view status = text.substr(0, first);
    // The whole field is compared, so "01" or "1 " is refused.
    if (status != "0" && status != "1" && status != "2") {
        *reason = GBK_TEXT("状态不是 0、1 或 2");
        return 0;
    }
    return 1;
}

// No ids give null rather than an empty list, which lets the caller leave the shared list unset.
// The entries are copies, so the list outlives ids; the caller owns it.
ptr_array* make_property_filter_list(const std::vector<std::string>& ids) {
    if (ids.empty()) return nullptr;
    ptr_array* list = ptr_array_new(FILTER_LIST_CAPACITY, FILTER_LIST_GROWTH);
    for (const std::string& id : ids) ptr_array_push(list, strdup(id.c_str()));
    return list;
}

std::string startup_address() {
    return service_request_address(settings().STARTUP_URL_TEMPLATE);
}

startup_outcome startup_exchange(const ports& to_user) {
    const std::string& format = settings().STARTUP_URL_TEMPLATE;
    if (format.empty()) {
        // No vendor service: nothing names the properties a package may carry, so all of them.
        to_user.log->log(GBK_TEXT("未设置 STARTUP_URL_TEMPLATE：不做启动检查，数据包保留全部属性"));
        if (!property_filter_list) property_filter_list = make_property_filter_list({"all"});
        return {};
    }
    startup_answer answer;
    startup_outcome failed;
    if (!fetch_startup_answer(to_user, format, &answer, &failed)) return failed;
    ptr_array* list = make_property_filter_list(answer.ids);
    // The first list published stays: a later exchange frees its own instead of replacing one that
    // may be in use. This comes before the status is acted on, so the list is in place while a box
    // waits for its answer.
    if (list && !property_filter_list)
        property_filter_list = list;
    else if (list)
        ptr_array_free(list, 1);
    return act_on_status(to_user, answer.status);
}

startup_outcome startup_thread_body(const ports& to_user) {
    char title[128];
    snprintf(title, sizeof title, "%s(V%0.1f)", PRODUCT_NAME, APP_VERSION);
    if (to_user.shell) to_user.shell->set_title(gbk_from_utf8(title));
    return startup_exchange(to_user);
}

// Returns 1 when the thread was started, 0 when not; on 0 the callback is never called, and the
// start data is deleted here since no thread took it over. The thread works on its own copy of the
// ports structure.
int start_startup_thread(const ports& to_user, std::function<void(startup_outcome)> on_end) {
    auto* start = new thread_start{to_user, std::move(on_end)};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startup_thread_entry, start) != 0) {
        delete start;
        return 0;
    }
    // A detached thread cannot be joined, so on_end is how a caller learns that the exchange is
    // over.
    pthread_detach(thread);
    return 1;
}
