#include "ui/window_page_source.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "acquire/page_visit.h"
#include "common/ports.h"
#include "common/settings.h"
#include "ui/browser_window.h"
#include "util/gbk.h"

// One visit asked for by the loader, answered on the GUI thread.
struct window_page_source::call {
    std::string id, address;
    page_visit_limits limits;
    bool user_had_turn = false;  // the window was shown for this item once
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    page_visit result;
    QEventLoop* loop = nullptr;  // when the loader runs on the GUI thread itself
};

window_page_source::window_page_source(QWidget* owner, log_port* log) : owner_(owner), log_(log) {}

window_page_source::~window_page_source() = default;

page_visit window_page_source::visit(const std::string& id, const std::string& address,
                                     int timeout_ms) {
    auto c = std::make_shared<call>();
    c->id = id;
    c->address = address;
    c->limits = {timeout_ms, settings().SECURITY_PAGE_PREFIX};
    // Started from a timer, never inside a posted event: the engine does not advance in an event
    // loop nested there, and the window's turn runs one.
    if (QThread::currentThread() == thread()) {
        QEventLoop loop;
        c->loop = &loop;
        QTimer::singleShot(0, this, [this, c] { begin(c); });
        if (!c->done) loop.exec();
        c->loop = nullptr;
        return std::move(c->result);
    }
    QMetaObject::invokeMethod(
        this, [this, c] { QTimer::singleShot(0, this, [this, c] { begin(c); }); },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> hold(c->lock);
    c->answered.wait(hold, [&c] { return c->done; });
    return std::move(c->result);
}

void window_page_source::begin(const std::shared_ptr<call>& c) {
    collector_.start(c->id, c->address, c->limits,
                     [this, c](page_visit visit) { visited(c, std::move(visit)); });
}

void window_page_source::visited(const std::shared_ptr<call>& c, page_visit visit) {
    if (visit.result == page_visit::end::user_needed && !c->user_had_turn) {
        c->user_had_turn = true;
        const std::string page = visit.address;
        QTimer::singleShot(0, this, [this, c, page] { user_turn(c, page); });
        return;
    }
    // The user had the window and the page still wants them: the item failed, asked about.
    if (visit.result == page_visit::end::user_needed) {
        visit.result = page_visit::end::failed;
        visit.error = page_user_needed_line(visit.address);
    }
    std::lock_guard<std::mutex> hold(c->lock);
    c->result = std::move(visit);
    c->done = true;
    c->answered.notify_all();
    if (c->loop) c->loop->quit();
}

// The page the user must act on, in the browser window; once the item's page is reached there
// (the login led back) the window closes itself, and the visit is made again.
void window_page_source::user_turn(const std::shared_ptr<call>& c, const std::string& page) {
    if (log_) log_->log(gbk_from_utf8(page_user_needed_line(page).c_str()));
    const browser_listener before = browser_listener_now();
    const std::string id = c->id, prefix = c->limits.security_prefix;
    set_browser_listener([before, id, prefix](browser_event event, const std::string& address) {
        if (event == browser_event::document_complete &&
            classify_visited_page(utf8_from_gbk(address.c_str()), id, prefix) == visited_page::item)
            browser_close_request();
        else if (before)
            before(event, address);
    });
    show_browser_window(owner_, gbk_from_utf8(page.c_str()).c_str());
    set_browser_listener(before);
    begin(c);
}
