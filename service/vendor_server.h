// The HTTP server of the reference vendor service: the library's server with its own handling of
// each connection, so that any query text is taken and idle connections wait without spinning.
#pragma once

#include <httplib.h>

#include <cstddef>

// The longest request line read ahead of the library; a longer one is handed on as it is and
// refused there (the library's own limit is 8,192 bytes for the address).
constexpr size_t REQUEST_LINE_MAX = 16384;

// Connections the system holds for the service until it takes them. The library listens with 5,
// so a burst of clients had their connection attempts dropped and retried a second later.
constexpr int LISTEN_BACKLOG = 1024;

class vendor_server : public httplib::Server {
  public:
    // After binding: lets the bound socket hold LISTEN_BACKLOG waiting connections. 1 done, 0 not.
    int widen_backlog();

  private:
    // Serves the requests of one connection (up to the keep-alive count, each within the
    // keep-alive time-out of the last), then closes it. Each request line is read first and every
    // "?" after the first in its address becomes "%3F": the library refuses a second "?" outright,
    // while in a query it means the same as "%3F".
    bool process_and_close_socket(socket_t sock) override;
};
