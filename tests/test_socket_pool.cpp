// Connections with their time-outs, and the two pools of idle kept-alive connections.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>

#include "net/idle_pool.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "util/gbk.h"

namespace {

// Runs connects, reads and both pools against servers on the local machine, with time-outs
// shortened to 300 ms so that waiting for them stays cheap. The pools, the time-outs and the
// vendor fallback belong to the process: the suite sets them up once, and a test that changes one
// puts it back. Error texts arrive in GBK, so expected texts written in UTF-8 pass through G
// before they are compared.
std::string G(const char* utf8) {
    return gbk_from_utf8(utf8);
}

class connection_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Both pools must be set up before their first get or put, which otherwise stops the
        // program with an assertion, as the last test shows.
        socket_pool_init();
        tls_library_start();
        ssl_socket_pool_init();
        tcp_set_timeouts(300, 300);
    }
    // Zero brings back the built-in ten seconds for whatever runs next in the process.
    static void TearDownTestSuite() { tcp_set_timeouts(0, 0); }
    // The framework builds a new fixture object for each test, so the text starts empty every
    // time.
    char error[CONNECT_ERROR_SIZE] = {0};
};

TEST_F(connection_test, time_outs_default_to_ten_seconds) {
    EXPECT_EQ(CONNECT_TIMEOUT_MS, 10000);
    EXPECT_EQ(IO_TIMEOUT_MS, 10000);
    tcp_set_timeouts(0, 0);
    EXPECT_EQ(tcp_connect_timeout_ms(), 10000);
    EXPECT_EQ(tcp_io_timeout_ms(), 10000);
    tcp_set_timeouts(300, 300);
}

TEST_F(connection_test, names_that_do_not_resolve) {
    EXPECT_EQ(tcp_connect(nullptr, 80, error), 0);
    // G returns a std::string, so the characters are compared and not two addresses.
    EXPECT_EQ(error, G("域名 = null"));
    // An empty label never leaves the machine as a query.
    EXPECT_EQ(tcp_connect("no..such.host", 80, error), 0);
    EXPECT_EQ(error, G("无法解析域名: no..such.host"));

    scripted_server server;
    // The host below ends in .vendor.test and cannot be resolved because of its empty label, so
    // the connect goes to the fallback address instead.
    tcp_set_vendor_fallback(".vendor.test", "127.0.0.1");
    int sock = tcp_connect("api..vendor.test", server.port(), error);
    // Switched off before the assertion, which would leave the test at once and keep the fallback
    // on for later ones.
    tcp_set_vendor_fallback("", "");
    ASSERT_GT(sock, 0) << error;
    close(sock);
    EXPECT_TRUE(server.wait_closed(1));
}

TEST_F(connection_test, a_refused_connect_says_so_with_the_systems_text) {
    int port;
    {
        // The server is gone at the end of the block, which leaves a port that was free a moment
        // ago and has no listener.
        scripted_server gone;
        port = gone.port();
    }
    // Refused at once, not after the connect time-out, and not called a time-out.
    tcp_set_timeouts(5000, 300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_connect("127.0.0.1", port, error), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    tcp_set_timeouts(300, 300);
    // 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(error, G("使用非阻塞方式连接发生错误，错误码:111, connect: Connection refused"));
    EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(connection_test, a_host_that_accepts_nothing_times_out_the_connect) {
    // A listener with a full backlog drops further handshakes unanswered.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t len = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
    int port = ntohs(at.sin_port);
    // With a backlog of 0 Linux still queues one finished connection. This one takes that place
    // and is never accepted, so the next connect gets no answer.
    int queued = tcp_connect("127.0.0.1", port, error);
    ASSERT_GT(queued, 0) << error;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tcp_connect("127.0.0.1", port, error), 0);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, G("使用非阻塞方式连接超时。"));
    // A little under the 300 ms set, to allow for timer rounding; the wide upper limit is for busy
    // machines.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(3));
    close(queued);
    close(listener);
}

TEST_F(connection_test, a_peer_that_sends_nothing_times_out_the_read) {
    scripted_server server;  // no script: it reads the request and never answers
    int sock = tcp_connect("127.0.0.1", server.port(), error);
    ASSERT_GT(sock, 0) << error;
    auto start = std::chrono::steady_clock::now();
    char byte;
    // A peer that had closed would give 0; -1 after the measured wait is the time-out.
    EXPECT_EQ(recv(sock, &byte, 1, 0), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(3));
    close(sock);
}

TEST_F(connection_test, plain_pool_reuses_newest_first_per_key) {
    scripted_server server, other_port;
    int a = socket_pool_get("127.0.0.1", server.port(), error);
    int b = socket_pool_get("127.0.0.1", server.port(), error);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    socket_pool_put("127.0.0.1", server.port(), a);
    socket_pool_put("127.0.0.1", server.port(), b);
    // Put back as a, then b, so b comes out first and a second.
    EXPECT_EQ(socket_pool_get("127.0.0.1", server.port(), error), b);
    EXPECT_EQ(socket_pool_get("127.0.0.1", server.port(), error), a);
    EXPECT_TRUE(server.wait_accepted(2));
    EXPECT_EQ(server.connections_accepted(), 2);

    // The same host on another port, or under another spelling, never shares.
    socket_pool_put("127.0.0.1", server.port(), a);
    int c = socket_pool_get("127.0.0.1", other_port.port(), error);
    ASSERT_GT(c, 0);
    // a is still open in the pool, so a new socket cannot have been given its number.
    EXPECT_NE(c, a);
    // The key is the host's text, not its address: localhost reaches the same server but does not
    // get a.
    int d = socket_pool_get("localhost", server.port(), error);
    ASSERT_GT(d, 0);
    EXPECT_NE(d, a);
    EXPECT_EQ(socket_pool_get("127.0.0.1", server.port(), error), a) << error;
    for (int s : {a, b, c, d}) close(s);
}

TEST_F(connection_test, tls_pool_hands_back_the_very_same_connection) {
    temp_dir dir;
    tls_identity id;
    ASSERT_TRUE(make_test_ca(dir.path));
    ASSERT_TRUE(make_test_server_cert(dir.path, "localhost", &id));
    setenv("SSL_CERT_FILE", dir.file("ca.pem").c_str(), 1);
    scripted_server server(&id);
    ssl_connection* first = ssl_socket_pool_get("localhost", server.port(), error);
    ASSERT_NE(first, nullptr) << error;
    // Records the server sends after the handshake (session tickets) wait unread on the idle
    // connection: they do not make it count as closed.
    pollfd unread{first->sock, POLLIN, 0};
    ASSERT_EQ(poll(&unread, 1, 2000), 1);
    ssl_socket_pool_put("localhost", server.port(), first);
    // The plain pool has its own map: the TLS connection is not there.
    int plain = socket_pool_get("localhost", server.port(), error);
    EXPECT_NE(plain, first->sock);
    close(plain);
    ASSERT_TRUE(server.wait_accepted(2));
    EXPECT_EQ(ssl_socket_pool_get("localhost", server.port(), error), first);
    EXPECT_EQ(server.connections_accepted(), 2);  // the plain one; no new TLS connection
    ssl_close(first);

    scripted_server untrusted_name(&id);
    EXPECT_EQ(ssl_connect("127.0.0.1", untrusted_name.port(), error), nullptr);
    EXPECT_STREQ(error, "BIO_do_connect(ssl_bio) Error. (IP address mismatch)");
    unsetenv("SSL_CERT_FILE");
}

// Connections as numbers; the closed ones and those the server "closed" are recorded.
std::vector<int> closed_numbers;
std::set<int> gone_on_server;
void record_close(int connection) {
    closed_numbers.push_back(connection);
}
bool still_open(const int& connection) {
    return gone_on_server.count(connection) == 0;
}

TEST(idle_pool, keeps_its_bounds_closing_the_oldest_and_what_is_left_at_its_end) {
    closed_numbers.clear();
    gone_on_server.clear();
    {
        idle_pool<int> pool(record_close, still_open);
        // One key up to its bound and one past it: the oldest of the key goes.
        for (int i = 1; i <= static_cast<int>(POOL_IDLE_PER_KEY) + 1; i++) pool.give("a:1", i);
        EXPECT_EQ(closed_numbers, std::vector<int>{1});
        EXPECT_EQ(pool.size(), POOL_IDLE_PER_KEY);
        // Other keys up to the bound of all, then one more: the oldest of all (key a's 2) goes.
        const int others = static_cast<int>(POOL_IDLE_TOTAL - POOL_IDLE_PER_KEY);
        for (int i = 0; i < others; i++) pool.give("b:" + std::to_string(i), 100 + i);
        EXPECT_EQ(pool.size(), POOL_IDLE_TOTAL);
        pool.give("c:1", 500);
        EXPECT_EQ(closed_numbers, (std::vector<int>{1, 2}));
        EXPECT_EQ(pool.size(), POOL_IDLE_TOTAL);

        // Newest first; one the server closed meanwhile is closed and skipped.
        gone_on_server.insert(static_cast<int>(POOL_IDLE_PER_KEY) + 1);
        int taken = 0;
        ASSERT_TRUE(pool.take("a:1", &taken));
        EXPECT_EQ(taken, static_cast<int>(POOL_IDLE_PER_KEY));
        EXPECT_EQ(closed_numbers.back(), static_cast<int>(POOL_IDLE_PER_KEY) + 1);
        EXPECT_FALSE(pool.take("d:1", &taken));
        closed_numbers.clear();
    }
    // Gone, the pool closed every connection it still held.
    EXPECT_EQ(closed_numbers.size(), POOL_IDLE_TOTAL - 2);
}

TEST(pool_before_init_death_test, stops_with_the_assertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no init has run
    char error[CONNECT_ERROR_SIZE];
    EXPECT_DEATH((void)socket_pool_get("127.0.0.1", 80, error),
                 "net/socket_pool: used before socket_pool_init");
    EXPECT_DEATH(ssl_socket_pool_put("127.0.0.1", 443, nullptr),
                 "net/ssl_socket_pool: used before ssl_socket_pool_init");
}

}  // namespace
