// The fetch into memory against scripted servers on 127.0.0.1: the request head, the reply
// rules, keep-alive with the pools, the HTTP/1.0 retry, redirects, limits and TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/http.h"
#include "net/reply_message.h"
#include "net/socket_pool.h"
#include "net/ssl_socket_pool.h"
#include "net/tcp_connect.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "util/gbk.h"

namespace {

using result_ptr = http_result_ptr;

// Takes over the raw result of http_get, so a test frees nothing by hand and assigning a new fetch
// to the same variable drops the earlier result. The argument order differs from http_get: the
// cookie comes after keep_alive here and before it there.
result_ptr fetch(const std::string& url, int keep_alive = 1, const char* cookie = nullptr,
                 int no_redirect = 0) {
    return result_ptr(http_get(url.c_str(), cookie, keep_alive, no_redirect));
}

// Fetches one scripted reply, without keep-alive, that must fail as a broken transfer (kind 2,
// no body); its message, empty when there is none.
std::string broken_transfer_message(const std::string& reply) {
    scripted_server one;
    one.add(reply, true);
    result_ptr r = fetch(one.base() + "/", 0);
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(r->body, nullptr);
    EXPECT_NE(r->error_message, nullptr);
    return r->error_message ? r->error_message : "";
}

// Expected messages are written as UTF-8 in this source, while error_message holds GBK bytes.
// Texts with Chinese characters must pass through here before they are compared; plain ASCII texts
// may be compared directly.
std::string G(const char* utf8) {
    return gbk_from_utf8(utf8);
}

// The length is counted from the body, so the two agree by construction. Each line passed in
// headers must end with its own CRLF, because the blank line that ends the head is appended
// directly after them.
std::string ok(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

const char* const user_agent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.2; Trident/4.0; CIBA)";

// Builds the complete expected head, which tests compare byte for byte, so the order of the lines
// matters as much as their content. keep_alive switches two places together: the HTTP version and
// the Connection line. A null cookie leaves the Cookie line out altogether.
std::string request(const std::string& path, const std::string& host, bool keep_alive,
                    const char* cookie = nullptr) {
    return "GET " + path + (keep_alive ? " HTTP/1.1" : " HTTP/1.0") +
           "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" + user_agent + "\r\nHost: " + host +
           (keep_alive ? "\r\nConnection: keep-alive" : "\r\nConnection: close") +
           (cookie ? std::string("\r\nCookie: ") + cookie : "") + "\r\n\r\n";
}

// A failure message whose format does not fit its declared arguments, or a failure written
// with other arguments, must not compile; the checks behind both, at compile time.
TEST(reply_message, formats_and_arguments_are_checked_when_compiling) {
    static_assert(reply_format_fits("a %d b %s", "ds"));
    // Read the letters against the conversions in order: L for %lld, g for %g, u for %u, u for
    // %02X, d for %-5d, g for %.1f. Flags, width and precision do not change the letter, and %%
    // takes no argument.
    static_assert(reply_format_fits("%lld %g %u %02X %-5d %.1f 100%%", "Lguudg"));
    static_assert(reply_format_fits("a fixed text leaves the details out", "dd"));
    static_assert(!reply_format_fits("%d", "u"));      // the wrong type
    static_assert(!reply_format_fits("%u %d", "du"));  // the right types in the wrong order
    static_assert(!reply_format_fits("%d %d", "d"));   // a conversion without argument
    static_assert(!reply_format_fits("%d", "dd"));     // an argument without conversion
    static_assert(!reply_format_fits("%ld", "d"));
    // The star would take an int of its own for the width, so two ints would match by number; the
    // format is refused all the same.
    static_assert(!reply_format_fits("%*d", "dd"));
    static_assert(!reply_format_fits("%n", "d"));
    static_assert(!reply_format_fits("end %", "d"));

    static_assert(reply_arguments_fit<reply_message<int, unsigned>, int, unsigned>);
    // A char* may stand in for const char*. The refusals below show that numbers get no such
    // allowance, even where C++ would convert them silently.
    static_assert(reply_arguments_fit<reply_message<const char*>, char*>);
    static_assert(reply_arguments_fit<reply_message<>>);
    static_assert(!reply_arguments_fit<reply_message<int, unsigned>, int, int>);
    static_assert(!reply_arguments_fit<reply_message<int>, long>);
    static_assert(!reply_arguments_fit<reply_message<unsigned>, long long>);
    static_assert(!reply_arguments_fit<reply_message<int>, int, int>);
    static_assert(!reply_arguments_fit<reply_message<int, int>, int>);
    // A float would be promoted to double in a variadic call, yet it is refused: the argument type
    // has to match the declared one.
    static_assert(!reply_arguments_fit<reply_message<double>, float>);
    SUCCEED();
}

class http_get_test : public ::testing::Test {
  protected:
    // Runs once per suite, and http_limit_test inherits it, so one run of the program can call
    // these start functions several times. They have to tolerate that.
    static void SetUpTestSuite() {
        socket_pool_init();
        tls_library_start();
        ssl_socket_pool_init();
        // The second value is the read timeout in milliseconds. It is process-wide state: a test
        // that lowers it has to put 2000 back before it ends, or later tests inherit the short
        // limit.
        tcp_set_timeouts(1000, 2000);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
    std::string url(const char* path) const { return server.base() + path; }

    // The framework builds a new fixture object for each test, so each one starts with an empty
    // script, no recorded requests and a port of its own.
    scripted_server server;
};

TEST_F(http_get_test, sends_the_fixed_head_and_takes_a_sized_body) {
    server.add(ok("hello", "Connection: keep-alive\r\n"));
    server.add(ok("again"));
    result_ptr r = fetch(url("/item?id=1&x=%20#f"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(std::string(r->body, r->body_length + 1), std::string("hello", 6));
    EXPECT_STREQ(r->head_text, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive");
    EXPECT_EQ(r->error_kind, HTTP_NO_ERROR);
    EXPECT_EQ(r->error_message, nullptr);

    r = fetch(url("/b"), 1, "a=1; b=2");
    ASSERT_TRUE(r->success);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, request("/item?id=1&x=%20#f", host(), true));
    EXPECT_EQ(seen[1].text, request("/b", host(), true, "a=1; b=2"));
    EXPECT_EQ(seen[1].connection, seen[0].connection);  // the pooled connection came back
}

TEST_F(http_get_test, without_keep_alive_sends_http_1_0_and_reads_to_the_end) {
    // There is no length and no chunking, so the close requested by the second argument is what
    // marks the end of the body.
    server.add("HTTP/1.0 200 OK\r\n\r\nuntil the end", true);
    result_ptr r = fetch(url("/p"), 0, "c=3");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "until the end");
    EXPECT_EQ(server.requests().at(0).text, request("/p", host(), false, "c=3"));
}

TEST_F(http_get_test, empty_bodies_and_accepted_status_lines) {
    server.add(ok(""));
    server.add("HTTP/1.1 200 ok\r\nContent-Length: 2\r\n\r\nhi");
    server.add("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
    // The bodies follow the order of the script. EXPECT_STREQ tells a null pointer from "", so a
    // successful empty reply has to deliver a real, zero-terminated string.
    for (const char* body : {"", "hi", ""}) {
        result_ptr r = fetch(url("/"));
        ASSERT_TRUE(r->success) << r->error_message;
        EXPECT_STREQ(r->body, body);
        EXPECT_EQ(r->body_length, int(strlen(body)));
    }
    // Three replies over one connection: an empty body, sized or chunked, must be consumed to its
    // last byte, or the next fetch could not reuse the connection.
    EXPECT_EQ(server.connections_accepted(), 1);
}

// Heads as their senders may write them, each on the one kept-alive connection: a reply whose
// framing were missed would be read to the end and fetched again on a second connection.
TEST_F(http_get_test, heads_as_senders_write_them) {
    struct {
        const char* reply;
        const char* head;  // the head the result keeps: the final one
    } cases[] = {
        {"HTTP/1.1 200\r\nContent-Length:5\r\n\r\nhello", "HTTP/1.1 200\r\nContent-Length:5"},
        {"HTTP/1.1 200 Fine\r\ncontent-length: \t5\t\r\n\r\nhello",
         "HTTP/1.1 200 Fine\r\ncontent-length: \t5\t"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked"},
        {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING:  Chunked \r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING:  Chunked "},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "HTTP/1.1 200 OK\r\nContent-Length: 5"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
         "HTTP/1.1 200\r\nContent-Length:5\r\n\r\nhello",
         "HTTP/1.1 200\r\nContent-Length:5"},
    };
    for (const auto& c : cases) server.add(c.reply);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        result_ptr r = fetch(url("/"));
        ASSERT_TRUE(r->success) << r->error_message;
        EXPECT_STREQ(r->body, "hello");
        EXPECT_STREQ(r->head_text, c.head);
    }
    EXPECT_EQ(server.connections_accepted(), 1);
}

// Interim answers count towards the receive buffer: a peer cannot send them for ever.
TEST_F(http_get_test, interim_answers_must_end_within_the_receive_buffer) {
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    std::string reply;
    while (reply.size() < size_t(HTTP_BUFFER_SIZE)) reply += interim;
    server.add(reply + ok("late"), true);
    result_ptr r = fetch(url("/"), 0);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(r->error_message, G("读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."));
}

TEST_F(http_get_test, chunked_body_split_at_every_byte_gives_the_same_body) {
    // The chunk sizes are hexadecimal: 5 + 3 + 0x10 (16) gives the 24 bytes expected below. The
    // reply also carries a chunk extension (";name=v") and a trailer line, both of which must be
    // skipped without reaching the body.
    const std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n3;name=v\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\nX-T: 1\r\n\r\n";
    // One step for each inner position, so that every token, including each CR LF pair, is split
    // once between two writes. That makes reply.size() - 1 steps.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        script_step step;
        step.reply = reply;
        step.cuts = {cut};
        step.pause_ms = 2;
        server.add(step);
    }
    server.add(trickled(reply, 1, 1));
    // Runs reply.size() times: once for each split step, and a last time for the trickled reply,
    // where the pieces are single bytes.
    for (size_t cut = 1; cut <= reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        result_ptr r = fetch(url("/c"));
        ASSERT_TRUE(r->success) << r->error_message;
        EXPECT_STREQ(r->body, "helloabc0123456789abcdef");
        EXPECT_EQ(r->body_length, 24);
    }
    EXPECT_EQ(server.connections_accepted(), 1);  // every reply left the connection reusable
}

TEST_F(http_get_test, refused_statuses_are_retried_once_without_keep_alive) {
    struct {
        const char* reply;
        const char* message;  // UTF-8
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "404 Not Found - 文件不存在"},
        {"HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n",
         "返回错误的http状态码:\nHTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n"},
        {"HTTP/1.1 101 Switching Protocols\r\n\r\n",
         "返回错误的http状态码:\nHTTP/1.1 101 Switching Protocols\r\n\r\n"},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         "404 Not Found - 文件不存在"},
        {"HTTP/1.1 200 "
         "OK\r\nTransfer-Encoding:chunked\r\n\r\n1x10\r\n0123456789abcdef\r\n0\r\n\r\n",
         "不正常: chunk 大小行不是十六进制数"},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx",
         "暂不支持处理 header.contentEncoding:gzip"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabc",
         "读取的数据大小:3, http header 返回的 Content-Length:2"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffff\r\n",
         "不正常: 这里就有问题了, chunksize:-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        scripted_server one;
        one.add(c.reply);
        one.add(c.reply, true);
        result_ptr r = fetch(one.base() + "/x");
        EXPECT_FALSE(r->success);
        EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
        EXPECT_EQ(r->error_message, G(c.message));
        EXPECT_EQ(r->body, nullptr);
        EXPECT_NE(r->head_text, nullptr);  // kept even though the fetch failed
        auto seen = one.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_NE(seen[0].text.find(" HTTP/1.1\r\n"), std::string::npos);
        EXPECT_NE(seen[1].text.find(" HTTP/1.0\r\n"), std::string::npos);
        EXPECT_NE(seen[1].connection, seen[0].connection);
    }
}

TEST_F(http_get_test, status_text_is_quoted_up_to_256_bytes) {
    std::string reply = "HTTP/1.1 500 Oops\r\nX-Long: " + std::string(400, 'q') + "\r\n\r\n";
    server.add(reply, true);
    result_ptr r = fetch(url("/"), 0);
    // The 256 bytes are counted from the status line and do not include the Chinese prefix. The
    // first 27 bytes are "HTTP/1.1 500 Oops", its CRLF and "X-Long: ", so 229 of the 400 q's are
    // quoted.
    EXPECT_EQ(r->error_message, G("返回错误的http状态码:\n") + reply.substr(0, 256));
}

TEST_F(http_get_test, follows_one_redirect_with_keep_alive_and_the_cookie) {
    scripted_server target;
    std::string moved = "HTTP/1.1 302 Found\r\nLocation: " + target.base() + "/new?a=1\r\n\r\n";
    server.add(moved);
    target.add(ok("moved here"));
    result_ptr r = fetch(url("/old"), 0, "k=v");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "moved here");
    std::string target_host = "127.0.0.1:" + std::to_string(target.port());
    // The caller asked for no keep-alive, yet the request to the new address is expected as
    // HTTP/1.1 with keep-alive. The Host line has to name the target's port, not that of the first
    // server.
    EXPECT_EQ(target.requests().at(0).text, request("/new?a=1", target_host, true, "k=v"));
    EXPECT_TRUE(server.wait_closed(1));  // the redirecting connection was closed, not pooled
}

TEST_F(http_get_test, a_second_redirect_or_a_bare_path_fails) {
    std::string again = "HTTP/1.1 301 Moved\r\nLocation: " + server.base() + "/c\r\n\r\n";
    server.add("HTTP/1.1 302 Found\r\nLocation: " + server.base() + "/b\r\n\r\n");
    server.add(again);
    server.add(again);
    result_ptr r = fetch(url("/a"));
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(r->error_message, G("返回错误的http状态码:\n") + again);
    EXPECT_EQ(server.requests().size(), 3u);  // /a, /b kept alive, /b again over HTTP/1.0

    scripted_server bare;
    bare.add("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n");
    r = fetch(bare.base() + "/a");
    EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_EQ(r->error_message, G("网址不符合规范"));

    scripted_server refused;
    refused.add("HTTP/1.1 302 Found\r\nLocation: " + server.base() + "/b\r\n\r\n", true);
    r = fetch(refused.base() + "/a", 0, nullptr, 1);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(refused.requests().size(), 1u);
}

TEST_F(http_get_test, body_without_length_on_a_kept_connection_is_fetched_again) {
    // On a kept-alive HTTP/1.1 request, a reply with neither length nor chunking leaves the end of
    // the body unknown, so what was read is thrown away. Over HTTP/1.0 the close is a valid end,
    // and the second reply is accepted.
    server.add("HTTP/1.1 200 OK\r\n\r\npartial?", true);
    server.add("HTTP/1.0 200 OK\r\n\r\nwhole body", true);
    result_ptr r = fetch(url("/u"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "whole body");
    EXPECT_EQ(server.requests().at(1).text, request("/u", host(), false));
}

TEST_F(http_get_test, a_pooled_connection_the_server_closed_is_dropped_before_use) {
    server.add(ok("first"), true);  // no "Connection: close", yet the server closes
    server.add(ok("second"), true);
    ASSERT_TRUE(fetch(url("/1"))->success);
    // The close has to have happened before the second fetch looks into the pool. Without this
    // wait the connection could still appear open and the test would depend on timing.
    ASSERT_TRUE(server.wait_closed(1));
    result_ptr r = fetch(url("/2"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "second");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);  // nothing was sent on the closed one, nothing retried
    EXPECT_EQ(seen[1].text, request("/2", host(), true));
    EXPECT_EQ(seen[1].connection, 1);
}

TEST_F(http_get_test, connection_close_keeps_the_connection_out_of_the_pool) {
    // "Close" has a capital letter on purpose: the value must be recognised whatever its case. The
    // second reply has no Connection line and is pooled, so the third request shares its
    // connection.
    server.add(ok("a", "Connection: Close\r\n"));
    server.add(ok("b"));
    server.add(ok("c"));
    EXPECT_TRUE(fetch(url("/"))->success);
    EXPECT_TRUE(fetch(url("/"))->success);
    EXPECT_TRUE(fetch(url("/"))->success);
    auto seen = server.requests();
    EXPECT_NE(seen[1].connection, seen[0].connection);
    EXPECT_EQ(seen[2].connection, seen[1].connection);
}

TEST_F(http_get_test, replies_that_break_off_fail_without_keep_alive) {
    // The counts are raw bytes after the head, framing included: "5\r\nhel" makes readTotal 6, and
    // the complete chunk "5\r\nhello\r\n" makes 10. In the trailer case "X: 1\r\n" fills 6 bytes
    // and leaves 8186 of the buffer. 4294967295 is an unknown size, -1 printed as unsigned.
    struct {
        const char* reply;
        const char* message;  // UTF-8; the start of the message
    } cases[] = {
        {"", "连接已断开, 还没有读取完整个 HTTP Head"},
        {"HTTP/1.1 200 OK\r\nContent-Le", "连接已断开, 还没有读取完整个 HTTP Head"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         "(fileSize:未定义, readTotal:6), (header.isChunked:1, isChunkReceiveCompleted:0)"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         "下载图片失败3: 图片大小:4294967295, 实际接收到的文件大小:10, ret:0, errno:0"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: 1\r\n",
         "读取chunk最后的结束符时出错: syCount:6, bufferSize:8186, ret:0, errno:0"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
         "文件大小:10, 实际接收到的文件大小:5, ret:0, errno:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const std::string message = broken_transfer_message(c.reply);
        EXPECT_EQ(message.substr(0, G(c.message).size()), G(c.message));
    }
}

TEST_F(http_get_test, head_must_arrive_within_the_receive_buffer) {
    std::string head = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(HTTP_BUFFER_SIZE, 'p');
    server.add(head, true);
    result_ptr r = fetch(url("/"), 0);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(r->error_message, G("读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."));
}

TEST_F(http_get_test, over_long_request_heads_are_refused_before_sending) {
    std::string long_path = "/" + std::string(4000, 'a');
    std::string long_host = "http://" + std::string(60, 'h') + ".example/";
    for (const std::string& address : {url(long_path.c_str()), long_host}) {
        result_ptr r = fetch(address, 1);
        EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
        ASSERT_NE(r->error_message, nullptr);
        EXPECT_EQ(std::string(r->error_message).rfind(G("请求头超出"), 0), 0u);
    }
    std::string cookie(4000, 'c');
    EXPECT_EQ(fetch(url("/"), 1, cookie.c_str())->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_EQ(server.connections_accepted(), 0);
    // The largest head that fits goes out whole.
    std::string fits = "/" + std::string(4095 - request("/", host(), true).size(), 'f');
    server.add(ok("ok"));
    EXPECT_TRUE(fetch(url(fits.c_str()))->success);
    EXPECT_EQ(server.requests().at(0).text.size(), 4095u);
}

TEST_F(http_get_test, connection_failures_are_kind_1) {
    int closed_port;
    {
        scripted_server gone;
        closed_port = gone.port();
    }
    result_ptr r = fetch("http://127.0.0.1:" + std::to_string(closed_port) + "/", 1);
    EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_EQ(r->error_message,
              G("使用非阻塞方式连接发生错误，错误码:111, connect: Connection refused"));
    r = fetch("http://no..such.host/", 1);
    EXPECT_EQ(r->error_message, G("无法解析域名: no..such.host"));
    // A port past 65535 is refused, not taken modulo 65536 (which would name this server).
    for (const std::string& address :
         {std::string("ftp://127.0.0.1/"), std::string("http://127.0.0.1:99999999999/"),
          "http://127.0.0.1:" + std::to_string(65536 + server.port()) + "/"}) {
        SCOPED_TRACE(address);
        r = fetch(address, 1);
        EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
        EXPECT_EQ(r->error_message, G("网址不符合规范"));
    }
    EXPECT_EQ(server.connections_accepted(), 0);
}

TEST_F(http_get_test, a_body_piece_past_content_length_is_cut_at_the_length) {
    // The body and the start of something else come in one write. Reads of the body must ask
    // for exactly the bytes left: more would take the rest into an area sized for the body.
    std::string body(20000, 'b');
    // A different last byte shows whether the body ends at the right place; with equal bytes
    // throughout, a shift by one would go unnoticed.
    body.back() = 'e';
    // One scripted step holds two complete replies. Content-Length ends the first after 20000
    // bytes, and the second stays unread on the connection when it goes back to the pool.
    server.add(ok(body) + ok(std::string(4000, 'x')));
    server.add(ok("fresh"));
    result_ptr r = fetch(url("/1"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(std::string(r->body, size_t(r->body_length)), body);
    EXPECT_EQ(server.requests().size(), 1u);  // whole at once, no retry
    // Bytes waiting on an idle connection answer no request: the connection is dropped.
    r = fetch(url("/2"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "fresh");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].connection, 1);
    EXPECT_EQ(seen[1].text, request("/2", host(), true));
}

TEST_F(http_get_test, control_bytes_in_an_address_or_cookie_never_reach_the_socket) {
    const std::string port = std::to_string(server.port());
    const std::string addresses[] = {
        url("/a\r\nX-Injected: 1"),
        url("/a\nb"),
        url("/a\tb"),
        url("/a\x01"),
        url("/a\x7F"),
        "http://127.0.0.1\r\nX-Injected:" + port + "/",
        "http://127.0.0.1 x:" + port + "/",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        result_ptr r = fetch(address);
        EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
        ASSERT_NE(r->error_message, nullptr);
        EXPECT_EQ(std::string(r->error_message).rfind(G("网址或 Cookie 含有控制字符或空格 (0x"), 0),
                  0u);
    }
    EXPECT_EQ(fetch(url("/a\r\nX: 1"))->error_message,
              G("网址或 Cookie 含有控制字符或空格 (0x0D), 未发送"));
    result_ptr r = fetch(url("/"), 1, "a=1\r\nX-Injected: 2");
    EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_EQ(r->error_message, G("网址或 Cookie 含有控制字符或空格 (0x0D), 未发送"));
    EXPECT_EQ(server.connections_accepted(), 0);
}

TEST_F(http_get_test, spaces_and_high_bytes_in_a_path_are_percent_encoded) {
    server.add(ok("x"));
    // Space and bytes above 0x7F are encoded in both path and query, each byte separately, while
    // an existing escape such as %41 passes unchanged. The cookie is not encoded: its space goes
    // out as it is.
    result_ptr r = fetch(url("/a b/\xD6\xD0.html?q=1 2&r=%41"), 1, "k=a b");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(server.requests().at(0).text,
              request("/a%20b/%D6%D0.html?q=1%202&r=%41", host(), true, "k=a b"));
}

TEST_F(http_get_test, broken_framing_is_a_failure_never_a_body) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: ";
    const char* const invalid = "header.contentLength 无效: 不是 0 到 2147483647 之间的十进制数";
    const char* const not_hex = "不正常: chunk 大小行不是十六进制数";
    struct {
        // The large numbers are chosen to wrap: 4294967301 and hexadecimal 100000005 are both 2^32
        // + 5, so 32-bit arithmetic would see a plausible 5, the true length of "hello".
        // 9223372036854775808 is 2^63, one more than a signed 64-bit number holds. In the last two
        // cases the size is right, but the two bytes after the data are not CR LF.
        std::string reply;
        const char* message;  // UTF-8
    } cases[] = {
        {length + "9223372036854775808\r\n\r\n", invalid},
        {length + "-5\r\n\r\n", invalid},
        {length + "4294967301\r\n\r\nhello", invalid},  // not 5
        {chunked + "-5\r\n\r\n", not_hex},              // not a last chunk
        {chunked + "100000005\r\nhello\r\n0\r\n\r\n", not_hex},
        {chunked + "5 x\r\nhello\r\n0\r\n\r\n", not_hex},
        {chunked + "5\r\nhelloXY3\r\nabc\r\n0\r\n\r\n",
         "不正常: chunk 数据后面不是 CRLF, chunksize:5"},
        {chunked + "5\r\nhello\n0\r\n\r\n", "不正常: chunk 数据后面不是 CRLF, chunksize:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(broken_transfer_message(c.reply), G(c.message));
    }
}

TEST_F(http_get_test, a_location_too_long_for_its_field_is_not_followed) {
    scripted_server target;
    std::string location = target.base() + "/" + std::string(600, 'a');
    server.add("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n", true);
    result_ptr r = fetch(url("/a"), 0);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_EQ(r->error_message, G("重定向地址 (Location) 超过 511 字节, 不跟随"));
    EXPECT_EQ(target.connections_accepted(), 0);
}

TEST_F(http_get_test, many_tiny_chunks_make_one_body) {
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string body;
    // Each chunk takes 6 bytes on the wire for 1 byte of body, so 600000 bytes carry 100000. The
    // chunk boundaries therefore fall at many different places in the receive buffer.
    for (int i = 0; i < 100000; ++i) {
        char c = char('a' + i % 26);
        body += c;
        reply += std::string("1\r\n") + c + "\r\n";
    }
    server.add(reply + "0\r\n\r\n");
    result_ptr r = fetch(url("/"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(std::string(r->body, size_t(r->body_length)), body);
}

TEST_F(http_get_test, a_body_without_length_cut_by_a_stalled_read_is_not_complete) {
    // Only the end of the connection ends such a body: a read that timed out is a failure, not
    // the end, over plain HTTP as for pictures.
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    const std::string reply = head + "first" + "rest";
    tcp_set_timeouts(1000, 100);
    server.add({reply, {head.size() + 5}, 400, true});
    result_ptr r = fetch(url("/"), 0);
    tcp_set_timeouts(1000, 2000);
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    ASSERT_NE(r->error_message, nullptr);
    EXPECT_EQ(std::string(r->error_message)
                  .rfind(G("文件大小:4294967295, 实际接收到的文件大小:5, ret:-1, errno:"), 0),
              0u)
        << r->error_message;

    // The same reply sent whole and closed is complete.
    server.add({reply, {head.size() + 5}, 10, true});
    r = fetch(url("/"), 0);
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(std::string(r->body, size_t(r->body_length)), "firstrest");
}

TEST_F(http_get_test, the_whole_fetch_has_a_deadline) {
    EXPECT_EQ(HTTP_PAGE_DEADLINE_MS, 120000);
    http_set_deadline(0);
    EXPECT_EQ(http_deadline_ms(), 120000);

    // The head at once, then the body a byte at a time: each read is quick, the whole is not.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n";
    server.add(trickled(head + std::string(60, 't'), head.size() + 1, 20));
    http_set_deadline(200);
    result_ptr r = fetch(url("/"));
    http_set_deadline(0);
    EXPECT_FALSE(r->success);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    ASSERT_NE(r->error_message, nullptr);
    EXPECT_EQ(
        std::string(r->error_message).rfind(G("下载超时: 超过 0.2 秒还没有接收完, readTotal:"), 0),
        0u)
        << r->error_message;
    EXPECT_EQ(server.requests().size(), 1u);  // a retry could only run into the same deadline
}

// Limits: 10 MiB is the most a body may hold, however it is delivered.
class http_limit_test : public http_get_test {};

TEST_F(http_limit_test, declared_length) {
    std::string body(HTTP_MAX_BODY, 'b');
    server.add(ok(body));
    result_ptr r = fetch(url("/"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(r->body_length, HTTP_MAX_BODY);

    scripted_server over;
    // Declares one byte more than 10 x 1024 x 1024 and sends no body: the declared length alone is
    // enough for the refusal.
    over.add("HTTP/1.1 200 OK\r\nContent-Length: 10485761\r\n\r\n", true);
    r = fetch(over.base() + "/", 0);
    EXPECT_EQ(r->error_message, G("header.contentLength: 10485761, 大于10M"));
}

TEST_F(http_limit_test, body_read_to_the_end) {
    server.add("HTTP/1.0 200 OK\r\n\r\n" + std::string(HTTP_MAX_BODY, 'b'), true);
    result_ptr r = fetch(url("/"), 0);
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(r->body_length, HTTP_MAX_BODY);

    scripted_server over;
    over.add("HTTP/1.0 200 OK\r\n\r\n" + std::string(HTTP_MAX_BODY + 1, 'b'), true);
    r = fetch(over.base() + "/", 0);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    std::string message = r->error_message;
    EXPECT_EQ(message.rfind("header.contentLength: -1, readTotal:", 0), 0u);
    EXPECT_NE(message.find("> 10M"), std::string::npos);
}

TEST_F(http_limit_test, chunked_body) {
    std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string half(HTTP_MAX_BODY / 2, 'c');
    server.add(head + "500000\r\n" + half + "\r\n500000\r\n" + half + "\r\n0\r\n\r\n");
    result_ptr r = fetch(url("/"));
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_EQ(r->body_length, HTTP_MAX_BODY);

    struct {
        std::string reply;
        const char* message;
    } cases[] = {
        {head + "a00001\r\n", "header.isChunked:1, chunksize:10485761, readTotal:10485761 > 10M"},
        {head + "500000\r\n" + half + "\r\n500001\r\n",
         "header.isChunked:1, chunksize:5242881, readTotal:10485761 > 10M"},
    };
    for (const auto& c : cases) {
        scripted_server over;
        over.add(c.reply, true);
        r = fetch(over.base() + "/", 0);
        EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
        EXPECT_STREQ(r->error_message, c.message);
    }
}

TEST_F(http_get_test, a_silent_server_times_out) {
    tcp_set_timeouts(1000, 200);
    script_step silent;
    silent.reply = ok("late");
    silent.cuts = {0};
    silent.pause_ms = 600;
    silent.close_after = true;
    server.add(silent);
    result_ptr r = fetch(url("/"), 0);
    tcp_set_timeouts(1000, 2000);
    EXPECT_EQ(r->error_kind, HTTP_REPLY_ERROR);
    EXPECT_NE(std::string(r->error_message).find("ret:-1, errno:11"), std::string::npos)
        << r->error_message;
}

// TLS: port 443 is moved to the test server's port, trusted through SSL_CERT_FILE.
class https_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        socket_pool_init();
        tls_library_start();
        ssl_socket_pool_init();
        tcp_set_timeouts(1000, 2000);
        dir = new temp_dir();
        ASSERT_TRUE(make_test_ca(dir->path));
        ASSERT_TRUE(make_test_server_cert(dir->path, "localhost", &localhost));
        ASSERT_TRUE(make_test_server_cert(dir->path, "other.example", &other));
        // The last argument overwrites a value already in the environment, so the test authority
        // is used on any machine. The directory has to outlive the fetches, which is why it is
        // deleted only after the whole suite.
        setenv("SSL_CERT_FILE", dir->file("ca.pem").c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The tests set the port to that of their own server, which is gone by now. The setting
        // belongs to the process, so it is reset here.
        http_set_tls_port(0);
        delete dir;
    }
    static temp_dir* dir;
    static tls_identity localhost, other;
};
temp_dir* https_test::dir;
tls_identity https_test::localhost, https_test::other;

TEST_F(https_test, fetches_over_a_verified_kept_alive_connection) {
    scripted_server server(&localhost);
    http_set_tls_port(server.port());
    server.add(ok("secret one"));
    server.add("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\ntwo\r\n0\r\n\r\n");
    std::string base = "http://localhost:" + std::to_string(server.port());
    result_ptr r = fetch(base + "/a");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "secret one");
    r = fetch(base + "/b", 1, "s=1");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "two");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, request("/a", "localhost", true));  // the TLS port is not shown
    EXPECT_EQ(seen[1].connection, seen[0].connection);
    // Two requests but one server name: the second request reused the connection and needed no new
    // handshake.
    EXPECT_EQ(server.server_names(), std::vector<std::string>{"localhost"});
}

TEST_F(https_test, a_pooled_connection_the_server_closed_is_dropped_before_use) {
    scripted_server server(&localhost);
    http_set_tls_port(server.port());
    server.add(ok("one"), true);
    server.add(ok("two"), true);
    std::string base = "http://localhost:" + std::to_string(server.port());
    ASSERT_TRUE(fetch(base + "/1")->success);
    // TLS connections have a pool of their own, so dropping a closed connection is checked here
    // separately from the plain one, with the same wait for the close.
    ASSERT_TRUE(server.wait_closed(1));
    result_ptr r = fetch(base + "/2");
    ASSERT_TRUE(r->success) << r->error_message;
    EXPECT_STREQ(r->body, "two");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, request("/2", "localhost", true));
    EXPECT_EQ(seen[1].connection, 1);
}

TEST_F(https_test, a_certificate_for_another_host_is_refused) {
    scripted_server server(&other);
    http_set_tls_port(server.port());
    result_ptr r = fetch("http://localhost:" + std::to_string(server.port()) + "/", 1);
    EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_STREQ(r->error_message, "BIO_do_connect(ssl_bio) Error. (hostname mismatch)");
    EXPECT_TRUE(server.requests().empty());
}

// "https:" means TLS, the certificate and the host checked, on any port; "http:" on a port but
// the TLS one means plain TCP.
TEST_F(https_test, an_https_address_is_fetched_over_tls_on_any_port) {
    http_set_tls_port(0);
    scripted_server server(&localhost);
    server.add(ok("over tls"));
    server.add(ok("again"));
    std::string base = "https://localhost:" + std::to_string(server.port());
    for (const char* body : {"over tls", "again"}) {
        result_ptr r = fetch(base + "/s?code=SECRET");
        ASSERT_TRUE(r->success) << r->error_message;
        EXPECT_STREQ(r->body, body);
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text,
              request("/s?code=SECRET", "localhost:" + std::to_string(server.port()), true));
    EXPECT_EQ(seen[1].connection, seen[0].connection);  // kept in the TLS pool
    EXPECT_EQ(server.server_names(), std::vector<std::string>{"localhost"});

    scripted_server wrong(&other);
    result_ptr r = fetch("HTTPS://localhost:" + std::to_string(wrong.port()) + "/", 0);
    EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
    EXPECT_STREQ(r->error_message, "BIO_do_connect(ssl_bio) Error. (hostname mismatch)");
}

TEST_F(https_test, an_https_address_never_goes_to_a_plain_server_in_clear_text) {
    http_set_tls_port(0);
    tcp_set_timeouts(1000, 300);  // the plain server waits for a request head that never comes
    scripted_server plain;
    plain.add(ok("answer of a server in the path"));
    plain.add(ok("answer of a server in the path"), true);
    for (int keep_alive : {1, 0}) {
        SCOPED_TRACE(keep_alive);
        result_ptr r = fetch("https://127.0.0.1:" + std::to_string(plain.port()) + "/s?code=SECRET",
                             keep_alive);
        EXPECT_FALSE(r->success);
        EXPECT_EQ(r->error_kind, HTTP_REQUEST_ERROR);
        EXPECT_EQ(r->body, nullptr);
        EXPECT_STREQ(r->error_message, "BIO_do_connect(ssl_bio) Error. (timed out)");
    }
    tcp_set_timeouts(1000, 2000);
    for (const received_request& seen : plain.requests())
        EXPECT_EQ(seen.text.find("SECRET"), std::string::npos) << seen.text;

    scripted_server tls(&localhost);
    tls.add(ok("never"), true);
    result_ptr r = fetch("http://localhost:" + std::to_string(tls.port()) + "/", 0);
    EXPECT_FALSE(r->success);  // plain text to a TLS server: no answer it could read
}

}  // namespace
