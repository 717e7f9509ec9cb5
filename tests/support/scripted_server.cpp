// The scripted HTTP server of the network tests, plain or TLS.
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

// One accepted connection, plain or TLS.
struct server_link {
    int fd;
    // Null on a plain connection; receive and send_all choose their calls by it.
    SSL* ssl;

    // Zero or a negative result means the peer closed or the read failed; read_request treats both
    // as the end.
    long receive(char* buffer, size_t size) {
        if (ssl) return SSL_read(ssl, buffer, static_cast<int>(size));
        return recv(fd, buffer, size, 0);
    }
    bool send_all(const char* data, size_t size) {
        while (size > 0) {
            // One call may take only part of the data, hence the loop. MSG_NOSIGNAL makes a plain
            // send to a closed peer return an error instead of raising SIGPIPE, which would end
            // the test process.
            long n = ssl ? SSL_write(ssl, data, static_cast<int>(size))
                         : send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
};

// Reads up to and including the next blank line; `pending` keeps what came after it.
bool read_request(server_link* l, std::string* pending, std::string* request) {
    char buffer[4096];
    for (;;) {
        // The buffer is searched before reading, because an earlier read may already have brought
        // the next request. With "GET / HTTP/1.1\r\n\r\nGET" pending, the blank line is found at
        // 14, 18 bytes become the request and "GET" stays.
        size_t end = pending->find("\r\n\r\n");
        if (end != std::string::npos) {
            *request = pending->substr(0, end + 4);
            pending->erase(0, end + 4);
            return true;
        }
        long n = l->receive(buffer, sizeof buffer);
        // A connection that ends in the middle of a head yields no request; the partial bytes are
        // dropped.
        if (n <= 0) return false;
        pending->append(buffer, static_cast<size_t>(n));
    }
}

bool play(server_link* l, const script_step& step) {
    size_t from = 0;
    std::vector<size_t> cuts = step.cuts;
    // The reply's end is added as the last cut, so the loop also sends the tail. A 10-byte reply
    // with cuts 4 and 7 goes out as bytes 0-3, 4-6 and 7-9, with a pause before the second and
    // third.
    cuts.push_back(step.reply.size());
    bool first = true;
    for (size_t cut : cuts) {
        // Cuts that go backwards or lie past the end are skipped. A cut at 0 is kept: it sends
        // nothing, but makes the first real bytes wait for the pause.
        if (cut < from || cut > step.reply.size()) continue;
        if (!first && step.pause_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
        }
        if (!l->send_all(step.reply.data() + from, cut - from)) return false;
        from = cut;
        first = false;
    }
    return true;
}

SSL_CTX* server_context(const tls_identity& id) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx && SSL_CTX_use_certificate_chain_file(ctx, id.cert_file.c_str()) == 1 &&
        SSL_CTX_use_PrivateKey_file(ctx, id.key_file.c_str(), SSL_FILETYPE_PEM) == 1) {
        return ctx;
    }
    // Reached with a null context as well, which SSL_CTX_free accepts.
    SSL_CTX_free(ctx);
    return nullptr;
}

}  // namespace

scripted_server::scripted_server(const tls_identity* tls, int port) {
    if (tls) tls_ = server_context(*tls);
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // Lets a fixed port be bound again while connections of an earlier server on it are still in
    // TIME_WAIT.
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listen_fd_, 64);
    socklen_t len = sizeof at;
    // With port 0 the system picks the port during bind, so the real number is read back for
    // port() and base().
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&at), &len);
    port_ = ntohs(at.sin_port);
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    // Started last, since accept_loop uses the listening socket, the pipe and tls_ without waiting
    // for them.
    acceptor_ = std::thread([this] { accept_loop(); });
}

scripted_server::~scripted_server() {
    // Set before the wake byte is written, so that the acceptor sees it when poll returns.
    stopping_ = true;
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) < 0) perror("wake");
    // Once the acceptor has ended, open_fds_ and threads_ can no longer grow, so the steps below
    // cover each connection.
    acceptor_.join();
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Wakes connection threads blocked in a read. The lock is released before they are joined,
        // because serve takes it to finish.
        for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_) t.join();
    close(listen_fd_);
    close(wake_[0]);
    close(wake_[1]);
    SSL_CTX_free(tls_);
}

std::string scripted_server::base(const char* host) const {
    return std::string("http://") + host + ":" + std::to_string(port_);
}

void scripted_server::add(script_step step) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back(std::move(step));
}

void scripted_server::add(const std::string& reply, bool close_after) {
    script_step step;
    step.reply = reply;
    step.close_after = close_after;
    add(std::move(step));
}

void scripted_server::greet(const std::string& bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    greeting_ = bytes;
}

std::vector<received_request> scripted_server::requests() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy, so a test can look at it while connections go on adding requests.
    return requests_;
}

int scripted_server::connections_accepted() {
    std::lock_guard<std::mutex> hold(lock_);
    return accepted_;
}

std::vector<std::string> scripted_server::server_names() {
    std::lock_guard<std::mutex> hold(lock_);
    return server_names_;
}

bool scripted_server::wait_closed(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    // The count runs from the server's start, not from this call, so a number already reached
    // returns true at once; false means the 2 seconds ran out.
    return changed_.wait_for(hold, std::chrono::seconds(2), [&] { return closed_ >= count; });
}

bool scripted_server::wait_accepted(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(2), [&] { return accepted_ >= count; });
}

bool scripted_server::next_step(script_step* step) {
    std::lock_guard<std::mutex> hold(lock_);
    // The position is shared by the connections: steps go out in the order requests ask for them,
    // whichever connection they came on. When none is left, serve closes the connection.
    if (next_ >= steps_.size()) return false;
    *step = steps_[next_++];
    return true;
}

void scripted_server::accept_loop() {
    pollfd watch[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stopping_) {
        // The wake byte is never read, so the pipe stays readable and the loop goes back to test
        // stopping_ instead of accepting.
        if (poll(watch, 2, -1) <= 0 || watch[1].revents) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int on = 1;  // each piece of a cut reply goes out at once, as its own segment
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Held while the thread starts, so the descriptor is listed before serve can look for it
        // in its cleanup.
        std::lock_guard<std::mutex> hold(lock_);
        open_fds_.push_back(fd);
        int number = accepted_++;
        threads_.emplace_back([this, fd, number] { serve(fd, number); });
        changed_.notify_all();
    }
}

void scripted_server::serve(int fd, int number) {
    server_link l{fd, nullptr};
    bool ready = true;
    if (tls_) {
        l.ssl = SSL_new(tls_);
        SSL_set_fd(l.ssl, fd);
        ready = SSL_accept(l.ssl) == 1;
        const char* name = SSL_get_servername(l.ssl, TLSEXT_NAMETYPE_host_name);
        std::lock_guard<std::mutex> hold(lock_);
        // Only completed handshakes are listed, in the order they finish, so an index here need
        // not equal the connection number.
        if (ready) server_names_.emplace_back(name ? name : "");
    }
    std::string greeting;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Copied so that sending happens without the lock. Under TLS the greeting follows the
        // handshake, encrypted like any other data.
        greeting = greeting_;
    }
    if (ready && !greeting.empty()) ready = l.send_all(greeting.data(), greeting.size());
    std::string pending, request;
    while (ready && !stopping_ && read_request(&l, &pending, &request)) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Recorded before a step is taken, so a request that finds the script empty still
            // appears in requests().
            requests_.push_back({number, request});
        }
        script_step step;
        if (!next_step(&step) || !play(&l, step) || step.close_after) break;
    }
    if (l.ssl) {
        SSL_shutdown(l.ssl);
        SSL_free(l.ssl);
    }
    std::lock_guard<std::mutex> hold(lock_);
    for (int& open : open_fds_) {
        // The entry is cleared under the same lock as the close: the system may reuse the number
        // at once, and the destructor must not shut down a descriptor that is no longer this
        // connection's.
        if (open == fd) open = -1;
    }
    close(fd);
    ++closed_;
    changed_.notify_all();
}

namespace {

// -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
const char* const key_options = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

int run_quietly(const std::string& dir, const std::string& commands) {
    // The subshell sends the output of all the commands to /dev/null, and && stops at the first
    // failure. The folder is put in single quotes, so its path must not contain one.
    std::string script = "(cd '" + dir + "' && " + commands + ") >/dev/null 2>&1";
    return system(script.c_str()) == 0 ? 1 : 0;
}

}  // namespace

int make_test_ca(const std::string& dir) {
    // ca.key stays beside ca.pem because make_test_server_cert signs with it.
    return run_quietly(dir, std::string("openssl req -x509") + key_options +
                                " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Baobei Test CA'"
                                " -addext basicConstraints=critical,CA:TRUE"
                                " -addext keyUsage=critical,keyCertSign");
}

int make_test_server_cert(const std::string& dir, const char* host, tls_identity* out) {
    std::string name = std::string("server-") + host;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(dir + "/" + name + ".cnf") << "subjectAltName=DNS:" << host << "\n";
    // Makes a key and a signing request, then has the CA sign it; make_test_ca must have run in
    // this folder first. The host name goes into subjectAltName through the extension file. For
    // "localhost" the results are server-localhost.pem and server-localhost.key.
    std::string commands = std::string("openssl req") + key_options + " -keyout " + name +
                           ".key -out " + name + ".csr -subj '/CN=" + host +
                           "' && openssl x509 -req -in " + name +
                           ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out " + name +
                           ".pem -extfile " + name + ".cnf";
    if (!run_quietly(dir, commands)) return 0;
    out->cert_file = dir + "/" + name + ".pem";
    out->key_file = dir + "/" + name + ".key";
    return 1;
}

script_step trickled(const std::string& reply, size_t first_piece, int pause_ms) {
    script_step step;
    step.reply = reply;
    // For 5 bytes and first_piece 2 the cuts are 2, 3 and 4, and play sends pieces of 2, 1, 1 and
    // 1 bytes. If first_piece reaches the length there are no cuts and the reply goes out whole.
    for (size_t at = first_piece; at < reply.size(); ++at) step.cuts.push_back(at);
    step.pause_ms = pause_ms;
    return step;
}
