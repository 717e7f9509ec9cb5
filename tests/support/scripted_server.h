// A scripted HTTP server on 127.0.0.1 for network tests: it answers each request it receives
// with the next scripted reply, byte for byte (cut into pieces, with pauses, then closing or
// keeping the connection), and records every request and the connection it came on.
// With a tls_identity it speaks TLS with that certificate.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server does with one request.
struct script_step {
    std::string reply;         // sent exactly as given
    std::vector<size_t> cuts;  // offsets at which the reply is cut into separate sends
    int pause_ms = 0;          // pause before each piece after the first
    bool close_after = false;  // close the connection after the reply, else await another request
};

// A step that sends the first `first_piece` bytes of `reply` at once, then the rest a byte at a
// time, `pause_ms` apart: a peer that trickles.
script_step trickled(const std::string& reply, size_t first_piece, int pause_ms);

struct received_request {
    int connection;    // number of the connection it came on, from 0 in accept order
    std::string text;  // the request head, blank line included
};

// A certificate and key (PEM files) that the TLS server presents.
struct tls_identity {
    std::string cert_file;
    std::string key_file;
};

class scripted_server {
  public:
    // Listens on 127.0.0.1 at `port` (0: any free port).
    explicit scripted_server(const tls_identity* tls = nullptr, int port = 0);
    ~scripted_server();
    scripted_server(const scripted_server&) = delete;
    scripted_server& operator=(const scripted_server&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (or with the host given).
    std::string base(const char* host = "127.0.0.1") const;
    void add(script_step step);
    // Shorthand: one reply sent whole.
    void add(const std::string& reply, bool close_after = false);
    // Bytes sent on every connection as soon as it is accepted, before any request is read: a
    // plain server that answers whatever arrives (a TLS client's hello among it) at once.
    void greet(const std::string& bytes);
    std::vector<received_request> requests();
    int connections_accepted();
    // The host names TLS clients sent in their handshakes (empty text: none), in order.
    std::vector<std::string> server_names();
    // Waits until `count` connections have been accepted (or 2 s passed).
    bool wait_accepted(int count);
    // Waits until `count` connections have ended on the server side (or 2 s passed).
    bool wait_closed(int count);

  private:
    void accept_loop();
    void serve(int fd, int number);
    bool next_step(script_step* step);

    int port_ = 0;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    SSL_CTX* tls_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<script_step> steps_;
    std::string greeting_;
    size_t next_ = 0;
    std::vector<received_request> requests_;
    std::vector<std::string> server_names_;
    std::vector<int> open_fds_;
    int accepted_ = 0;
    int closed_ = 0;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
};

// Makes, in `dir`, a test CA (ca.pem, the file to name in SSL_CERT_FILE). Returns 1 on success.
int make_test_ca(const std::string& dir);
// Makes, in the CA's `dir`, a server certificate signed by that CA for the DNS name `host`.
// Returns 1 on success.
int make_test_server_cert(const std::string& dir, const char* host, tls_identity* out);
