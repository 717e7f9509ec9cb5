// The startup exchange with the vendor's service: may this version run, which property ids the
// package keeps, and a message.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/ports.h"

struct ptr_array;

// The fields of a startup answer ("status^id,id,...^message^...").
struct startup_answer {
    std::string status;            // compared as the whole field: "0", "1" or "2"
    std::vector<std::string> ids;  // the non-empty pieces of the second field, in order
    std::string message;           // kept, not shown
};

// Splits a reply body. A body without "^" is all status code.
void parse_startup_answer(const char* body, startup_answer* out);
// Whether a reply body (`length` bytes) is a startup answer at all: at least the three fields
// "status^ids^message", no NUL byte, and a status the program knows ("0", "1" or "2"). 1, or
// 0 with the reason (GBK) in *reason: such a reply counts as no answer.
[[nodiscard]] int startup_answer_readable(const char* body, size_t length, std::string* reason);
// A new property id list (capacity 128, growth 32) holding copies of `ids`; null when empty.
// Caller frees with ptr_array_free(list, 1).
ptr_array* make_property_filter_list(const std::vector<std::string>& ids);
// STARTUP_URL_TEMPLATE filled with the version, service_code and the URL-encoded
// service_account. Empty when the template does not take exactly a number and two texts.
std::string startup_address();

// How the startup exchange ends: the program goes on, or it is to end with `exit_code`.
struct startup_outcome {
    bool go_on = true;
    int exit_code = 0;
    std::string failure;  // why there was no usable answer (GBK, as logged); empty otherwise
};

// Fetches the startup answer and acts on it through the ports (boxes over the main window, the
// download page in the browser): a failed fetch, or an answer that is not readable, is logged
// with the address (the access code hidden) and why, then "无法获取类目属性等信息，请重试！" is
// shown and the program is to end with -1; status "1" offers the download page; status "2"
// announces the upgrade, opens the download page and the program is to end with 0. Sets
// property_filter_list once. An empty STARTUP_URL_TEMPLATE (no vendor service) skips the
// exchange with a log line, and every property is kept.
startup_outcome startup_exchange(const ports& to_user);

// The start-up thread's work: the window title with the version, then startup_exchange.
startup_outcome startup_thread_body(const ports& to_user);
// Starts startup_thread_body on a detached thread; `on_end` hears its outcome there. The ports
// outlive the thread. 1 started, 0 not (nothing is reported).
int start_startup_thread(const ports& to_user, std::function<void(startup_outcome)> on_end);
