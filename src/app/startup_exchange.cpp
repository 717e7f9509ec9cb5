#include "app/startup_exchange.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/settings.h"
#include "common/settings_template.h"
#include "common/shared_state.h"
#include "net/http.h"
#include "util/containers.h"
#include "util/gbk.h"
#include "util/text.h"

namespace {

constexpr int FILTER_LIST_CAPACITY = 128;
constexpr int FILTER_LIST_GROWTH = 32;

answer show(const ports& to_user, box_icon icon, box_buttons buttons, const char* utf8_text) {
    prompt box = notice("提示", icon, gbk_from_utf8(utf8_text));
    box.buttons = buttons;
    if (buttons != box_buttons::ok) box.preferred = answer::yes;
    return to_user.prompt->ask(box);
}

void open_address(const ports& to_user, const std::string& address) {
    if (to_user.shell) to_user.shell->open_address(address);
}

startup_outcome act_on_status(const ports& to_user, const std::string& status) {
    if (status == "1") {
        if (show(to_user, box_icon::question, box_buttons::yes_no,
                 "检查到新的版本，是否需要进入官网下载新版本？") == answer::yes)
            open_address(to_user, settings().DOWNLOAD_PAGE);
    } else if (status == "2") {
        show(to_user, box_icon::information, box_buttons::ok,
             "软件最近有重要升级，请到官网下载最新版使用！");
        open_address(to_user, settings().DOWNLOAD_PAGE);
        return {false, 0};
    }
    return {};
}

struct thread_start {
    ports to_user;
    std::function<void(startup_outcome)> on_end;
};

void* startup_thread_entry(void* argument) {
    std::unique_ptr<thread_start> start(static_cast<thread_start*>(argument));
    const startup_outcome outcome = startup_thread_body(start->to_user);
    if (start->on_end) start->on_end(outcome);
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

ptr_array* make_property_filter_list(const std::vector<std::string>& ids) {
    if (ids.empty()) return nullptr;
    ptr_array* list = ptr_array_new(FILTER_LIST_CAPACITY, FILTER_LIST_GROWTH);
    for (const std::string& id : ids) ptr_array_push(list, strdup(id.c_str()));
    return list;
}

std::string startup_address() {
    const app_settings& s = settings();
    return service_request_address(s.STARTUP_URL_TEMPLATE, s.service_code, s.service_account);
}

startup_outcome startup_exchange(const ports& to_user) {
    std::string address = startup_address();
    http_result* result = address.empty() ? nullptr : http_get(address.c_str(), nullptr, 1, 0);
    if (!result || !result->success) {
        if (result) http_result_free(result);
        show(to_user, box_icon::error, box_buttons::ok, "无法获取类目属性等信息，请重试！");
        return {false, -1};
    }
    startup_answer answer;
    parse_startup_answer(result->body, &answer);
    http_result_free(result);

    ptr_array* list = make_property_filter_list(answer.ids);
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

int start_startup_thread(const ports& to_user, std::function<void(startup_outcome)> on_end) {
    auto* start = new thread_start{to_user, std::move(on_end)};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startup_thread_entry, start) != 0) {
        delete start;
        return 0;
    }
    pthread_detach(thread);
    return 1;
}
