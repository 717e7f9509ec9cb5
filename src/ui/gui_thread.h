// Running a piece of work on the GUI thread from any thread: the counterpart of a synchronous
// window message. The caller waits until the work has run; on the GUI thread it runs at once.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>

// Runs `work` in the thread of `context` and returns its result.
template <class F>
auto on_gui(QObject* context, F work) -> decltype(work()) {
    using result = decltype(work());
    if (QThread::currentThread() == context->thread()) return work();
    if constexpr (std::is_void_v<result>) {
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    } else {
        result value{};
        QMetaObject::invokeMethod(
            context, [&] { value = work(); }, Qt::BlockingQueuedConnection);
        return value;
    }
}
