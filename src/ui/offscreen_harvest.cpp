#include "ui/offscreen_harvest.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/harvest_console.h"
#include "harvest/harvest_browser.h"
#include "harvest/harvest_state.h"
#include "ui/browser_window.h"
#include "ui/document_access.h"
#include "ui/window_browser_port.h"
#include "util/gbk.h"

namespace {

// A single-shot timer of `ms` that sets `fired` and ends `loop`.
void arm(QTimer& timer, long long ms, bool& fired, QEventLoop& loop) {
    timer.setSingleShot(true);
    timer.setInterval(static_cast<int>(std::min<long long>(ms, INT_MAX)));
    QObject::connect(&timer, &QTimer::timeout, [&fired, &loop] {
        fired = true;
        loop.quit();
    });
}

}  // namespace

int offscreen_browser_harvest(const std::string& address, const harvest_rules& rules,
                              category_harvest* harvest, int idle_timeout_ms,
                              long long deadline_ms) {
    set_document_diagnostics(stderr);
    create_browser_window(nullptr);
    console_harvest_view view;
    window_browser_port port(nullptr);
    browser_harvest run{&rules, harvest, &view, &port};
    run.deadline_ms = deadline_ms;
    QEventLoop loop;
    bool user_needed = false;
    bool idle = false;
    QTimer idle_timer;
    arm(idle_timer, idle_timeout_ms, idle, loop);
    set_browser_show_handler([&](const std::string& page) {
        user_needed = true;
        fprintf(stderr, "需要用户在浏览器窗口中操作的网页: %s\n",
                utf8_from_gbk(page.c_str()).c_str());
        loop.quit();
    });
    // The deadline also holds when no notification comes to check it. The timer may fire in a
    // document read's nested loop: the harvest is stopped once its step has returned.
    bool deadline_passed = false;
    QTimer deadline_timer;
    arm(deadline_timer, deadline_ms, deadline_passed, loop);
    // Only a page taken restarts the idle time: loads and changes of a page going nowhere do not.
    int progress = harvest->browser.progress;
    set_browser_listener([&](browser_event event, const std::string& page) {
        harvest_browser_step(event, page, run);
        if (harvest->browser.progress != progress) {
            progress = harvest->browser.progress;
            idle_timer.start();
        }
        if (!harvest->browser.active() || user_needed) loop.quit();
    });
    harvest->browser.async_mode = false;
    harvest_browser_start(address, run);
    idle_timer.start();
    deadline_timer.start();
    loop.exec();
    if (deadline_passed) harvest_browser_stop(run, harvest_deadline_line(deadline_ms));
    if (idle && harvest->browser.active())
        fprintf(stderr, "浏览器在 %d 毫秒内没有新的进展，已停止: %s\n", idle_timeout_ms,
                utf8_from_gbk(harvest->browser.last_document_address.c_str()).c_str());
    harvest->browser.end();
    set_browser_listener({});
    set_browser_show_handler({});
    destroy_browser_window();
    set_document_diagnostics(nullptr);
    return view.result_shown && !user_needed ? 1 : 0;
}
