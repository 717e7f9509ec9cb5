#include "ui/instance_channel.h"

#include <unistd.h>

#include <QSocketNotifier>

#include "app/instance_socket.h"

instance_channel::~instance_channel() {
    if (listening_ < 0) return;
    close(listening_);
    unlink(path_.c_str());
}

bool instance_channel::listen(const std::string& data_dir, std::function<void()> on_call) {
    on_call_ = std::move(on_call);
    path_ = instance_socket_name(data_dir);
    listening_ = instance_socket_listen(path_);
    if (listening_ < 0) return false;
    auto* notifier = new QSocketNotifier(listening_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { take_callers(); });
    return true;
}

void instance_channel::take_callers() {
    for (int caller; (caller = instance_socket_accept(listening_)) >= 0;) {
        auto* notifier = new QSocketNotifier(caller, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, caller, notifier] { hear(caller, notifier); });
        hear(caller, notifier);  // what came with the connection
    }
}

void instance_channel::hear(int caller, QSocketNotifier* notifier) {
    const int heard = instance_socket_heard(caller);
    if (heard == 0) return;  // the rest of the call comes later
    // Hanging up tells the caller its call was taken.
    notifier->setEnabled(false);
    notifier->deleteLater();
    close(caller);
    if (heard == 1 && on_call_) on_call_();
}
