#include "app/startup_exchange.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/console_frontend.h"
#include "common/frontend.h"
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

void show(box_icon icon, box_buttons buttons, const char* utf8_text, int* answer) {
    int result = app_frontend()->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(),
                                             icon, buttons, gbk_from_utf8(utf8_text).c_str());
    if (answer) *answer = result;
}

void act_on_status(const std::string& status) {
    if (status == "1") {
        int answer = 0;
        show(box_icon::question, box_buttons::yes_no,
             "检查到新的版本，是否需要进入官网下载新版本？", &answer);
        if (answer == ANSWER_YES) app_frontend()->open_web_page(settings().DOWNLOAD_PAGE.c_str());
    } else if (status == "2") {
        show(box_icon::information, box_buttons::ok, "软件最近有重要升级，请到官网下载最新版使用！",
             nullptr);
        app_frontend()->open_web_page(settings().DOWNLOAD_PAGE.c_str());
        app_frontend()->end_process(0);
    }
}

// Says why there is no answer, in the log and, for a console whose log goes elsewhere, on
// standard error; then the fatal box, and the end.
void fail_exchange(const std::string& gbk_why) {
    frontend* front = app_frontend();
    front->status_log(gbk_why.c_str());
    auto* console = dynamic_cast<console_frontend*>(front);
    if (console && console->log_stream != stderr) {
        fprintf(stderr, "%s\n", terminal_text(utf8_from_gbk(gbk_why.c_str())).c_str());
        fflush(stderr);
    }
    show(box_icon::error, box_buttons::ok, "无法获取类目属性等信息，请重试！", nullptr);
    front->end_process(-1);
}

// Asks the service for its answer: true with it in *answer; false when there is none, which
// fail_exchange has reported.
bool fetch_startup_answer(const std::string& format, startup_answer* answer) {
    std::string address;
    address_fill filled = fill_service_address(format, settings().service_code, &address);
    if (filled == address_fill::too_long) {
        fail_exchange(gbk_printf("启动检查失败：地址超过 %zu 字节，未请求", REQUEST_ADDRESS_MAX));
        return false;
    }
    if (filled != address_fill::ok) {
        fail_exchange(GBK_TEXT("启动检查失败：STARTUP_URL_TEMPLATE 不是可用的地址模板"));
        return false;
    }
    const std::string shown = service_address_shown(format);
    http_result_ptr result(http_get(address.c_str(), nullptr, 1, 0));
    if (!result->success) {
        fail_exchange(GBK_TEXT("启动检查失败：") + shown + GBK_TEXT("：") +
                      (result->error_message ? result->error_message : ""));
        return false;
    }
    std::string reason;
    if (!startup_answer_readable(result->body, size_t(result->body_length), &reason)) {
        fail_exchange(GBK_TEXT("启动检查的回复无法使用：") + shown + GBK_TEXT("：") + reason);
        return false;
    }
    parse_startup_answer(result->body, answer);
    return true;
}

void* startup_thread_entry(void*) {
    startup_thread_body();
    return nullptr;
}

}  // namespace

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
    if (status != "0" && status != "1" && status != "2") {
        *reason = GBK_TEXT("状态不是 0、1 或 2");
        return 0;
    }
    return 1;
}

ptr_array* make_property_filter_list(const std::vector<std::string>& ids) {
    if (ids.empty()) return nullptr;
    ptr_array* list = ptr_array_new(FILTER_LIST_CAPACITY, FILTER_LIST_GROWTH);
    for (const std::string& id : ids) ptr_array_push(list, strdup(id.c_str()));
    return list;
}

std::string startup_address() {
    return service_request_address(settings().STARTUP_URL_TEMPLATE);
}

void startup_exchange() {
    const std::string& format = settings().STARTUP_URL_TEMPLATE;
    if (format.empty()) {
        app_frontend()->status_log(
            GBK_TEXT("未设置 STARTUP_URL_TEMPLATE：不做启动检查，数据包保留全部属性"));
        return;
    }
    startup_answer answer;
    if (!fetch_startup_answer(format, &answer)) return;
    ptr_array* list = make_property_filter_list(answer.ids);
    if (list && !property_filter_list)
        property_filter_list = list;
    else if (list)
        ptr_array_free(list, 1);
    act_on_status(answer.status);
}

void startup_thread_body() {
    char title[128];
    snprintf(title, sizeof title, "%s(V%0.1f)", PRODUCT_NAME, APP_VERSION);
    app_frontend()->set_window_title(gbk_from_utf8(title).c_str());
    startup_exchange();
}

int start_startup_thread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startup_thread_entry, nullptr) != 0) return 0;
    pthread_detach(thread);
    return 1;
}
