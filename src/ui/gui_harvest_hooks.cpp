#include "ui/gui_harvest_hooks.h"

#include <pthread.h>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <string>

#include "harvest/harvest_direct.h"

namespace {

// One fetch handed to the helper thread; the GUI thread owns it and waits for the thread.
struct fetch_job {
    std::string address;
    std::string cookie;
    bool has_cookie;
    QEventLoop* loop;
    http_result* result = nullptr;
};

void* run_fetch(void* argument) {
    auto* job = static_cast<fetch_job*>(argument);
    job->result =
        harvest_fetch(job->address.c_str(), job->has_cookie ? job->cookie.c_str() : nullptr);
    // Queued: the loop quits once it runs, even when the fetch ended before it started.
    QMetaObject::invokeMethod(job->loop, &QEventLoop::quit, Qt::QueuedConnection);
    return nullptr;
}

}  // namespace

http_result* gui_harvest_fetch(const char* address, const char* cookie) {
    QEventLoop loop;
    fetch_job job{address, cookie ? cookie : "", cookie != nullptr, &loop};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_fetch, &job) != 0)
        return harvest_fetch(address, cookie);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    pthread_join(thread, nullptr);
    return job.result;
}

void gui_harvest_pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
