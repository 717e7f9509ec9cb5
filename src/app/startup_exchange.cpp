/*
 * Asks the service at start-up whether this version may run and acts on the reply. The worker
 * thread sets the window title, then fetches, parses, publishes the property ids and last handles
 * the status, so the ids are in place before a box waits for the user. The front end must be set
 * before any of this runs.
 */
#include "app/startup_exchange.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/frontend.h"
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

void show(box_icon icon, box_buttons buttons, const char* utf8_text, int* answer) {
    int result = app_frontend()->message_box(box_owner::main_window, gbk_from_utf8("提示").c_str(),
                                             icon, buttons, gbk_from_utf8(utf8_text).c_str());
    if (answer) *answer = result;
}

// Any status other than "1" or "2", an empty one included, lets the program go on silently.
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

void* startup_thread_entry(void*) {
    startup_thread_body();
    return nullptr;
}

}  // namespace

void parse_startup_answer(const char* body, startup_answer* out) {
    *out = startup_answer{};
    // Splitting needs a writable buffer. The fields point into this copy, so they are copied into
    // `out` before it goes out of scope.
    std::string copy = body ? body : "";
    char* cursor = copy.data();
    const char* fields[3] = {nullptr, nullptr, nullptr};
    // A null cursor means the text is used up, and the remaining fields stay null. For
    // "0^12,,34^hi" the status is "0", the ids are 12 and 34, and the message is "hi".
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
    // Each entry is a separate heap copy owned by the list, so `ids` may go away afterwards.
    for (const std::string& id : ids) ptr_array_push(list, strdup(id.c_str()));
    return list;
}

std::string startup_address() {
    return service_request_address(settings().STARTUP_URL_TEMPLATE);
}

void startup_exchange() {
    std::string address = startup_address();
    // An address that could not be built takes the same path as a failed fetch.
    http_result* result = address.empty() ? nullptr : http_get(address.c_str(), nullptr, 1, 0);
    if (!result || !result->success) {
        if (result) http_result_free(result);
        show(box_icon::error, box_buttons::ok, "无法获取类目属性等信息，请重试！", nullptr);
        app_frontend()->end_process(-1);
        // Needed if end_process comes back: `result` is freed or null here and must not reach the
        // parser.
        return;
    }
    startup_answer answer;
    parse_startup_answer(result->body, &answer);
    http_result_free(result);

    ptr_array* list = make_property_filter_list(answer.ids);
    // The first published list stays, since other code may hold its pointer; a later one is freed
    // with its strings.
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
    // Detached below, so nobody joins it and its resources are released when it ends.
    pthread_t thread;
    if (pthread_create(&thread, nullptr, startup_thread_entry, nullptr) != 0) return 0;
    pthread_detach(thread);
    return 1;
}
