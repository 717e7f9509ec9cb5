// How a second start of the desktop program on the same data folder reaches the first: a local
// socket named after the folder, on which the second asks the first to come forward. Only the
// holder of the folder's lock (app/instance_lock.h) listens.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QLocalServer;

// Longest time the second program waits for the first to take its call.
inline constexpr int INSTANCE_CALL_TIMEOUT_MS = 2000;

// The socket's name for `data_dir`: a path in the folder when it is short enough for a local
// socket, else one in the temporary folder named by the folder's digest.
std::string instance_socket_name(const std::string& data_dir);

class instance_channel : public QObject {
  public:
    instance_channel() = default;
    ~instance_channel() override;
    // Listens for calls on `data_dir`'s socket (one left by a program that died is replaced:
    // the caller holds the lock); `on_call` runs on the GUI thread for each. False when it
    // cannot listen (the program runs on; only a second start will not find it).
    bool listen(const std::string& data_dir, std::function<void()> on_call);

  private:
    QLocalServer* server_ = nullptr;
    std::function<void()> on_call_;
};

// The second program's call: true when the first took it within `timeout_ms`.
bool call_first_program(const std::string& data_dir, int timeout_ms = INSTANCE_CALL_TIMEOUT_MS);
