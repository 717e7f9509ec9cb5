// The first program's side of the data folder's local socket (app/instance_socket.h): it watches
// for a second start's call and brings its window forward. Only the holder of the folder's lock
// (app/instance_lock.h) listens.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QSocketNotifier;

class instance_channel : public QObject {
  public:
    instance_channel() = default;
    ~instance_channel() override;
    // Listens for calls on `data_dir`'s socket; `on_call` runs on the GUI thread for each. False
    // when it cannot listen (the program runs on; only a second start will not find it).
    bool listen(const std::string& data_dir, std::function<void()> on_call);

  private:
    void take_callers();
    void hear(int caller, QSocketNotifier* notifier);

    int listening_ = -1;
    std::string path_;
    std::function<void()> on_call_;
};
