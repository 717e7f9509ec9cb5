// The HTTP server of the reference vendor service: the library's server with its own handling of
// each connection. Request heads are read by one thread for all connections (head_reader), within
// a size and a time limit, so that slow or endless heads hold no worker; a complete head goes to
// a worker, which answers it with the library. The service answers GET and HEAD only and refuses
// a request with a body before reading any of it. Accepted connections send without delay
// (TCP_NODELAY), and a small answer leaves in one write, head and body together.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

#include "head_reader.h"
#include "task_pool.h"

// Connections the system holds for the service until it takes them. The library listens with 5,
// so a burst of clients had their connection attempts dropped and retried a second later.
constexpr int LISTEN_BACKLOG = 1024;

class vendor_server : public httplib::Server {
  public:
    // `workers`: the most requests answered at once.
    vendor_server(head_limits limits, size_t workers);

    // After binding: lets the bound socket hold LISTEN_BACKLOG waiting connections. 1 done, 0 not.
    int widen_backlog();

  private:
    // Hands the connection to the head reader and returns at once.
    bool process_and_close_socket(socket_t sock) override;
    // A complete head: refused when it is no GET or HEAD or announces a body, else queued.
    void take_head(int fd, std::string bytes, size_t requests_left);
    // Answers one request on a worker, then gives a kept-alive connection back to the reader.
    // Every "?" after the first in the request line's address becomes "%3F": the library refuses
    // a second "?" outright, while in a query it means the same as "%3F".
    void serve(int fd, const std::string& bytes, size_t requests_left);

    growing_pool workers_;
    head_reader reader_;  // after workers_: it goes first and hands nothing on afterwards
};
