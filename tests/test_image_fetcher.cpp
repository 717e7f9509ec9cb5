// The image fetcher against scripted servers: streaming to the file, its request head, the
// retry and redirect rules, the checks, and that no file is left behind on any failure.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/ports.h"
#include "net/http.h"
#include "net/image_fetcher.h"
#include "net/socket_pool.h"
#include "net/tcp_connect.h"
#include "support/closed_port.h"
#include "support/export_fixture.h"
#include "support/recording_ports.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "util/files.h"

namespace {

// The length is 4 + 10 = 14 bytes, and several expected messages below contain that number
// (readTotal:14), so changing this text means changing them too.
const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg bytes";
const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Content-Length is computed from `body`, so the reply is consistently framed. Each line passed in
// `headers` must bring its own CRLF, because the blank line that ends the head follows directly.
std::string ok(const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

// Accepts up to `count` connections on 127.0.0.1, reads each request and resets the connection
// (an abortive close); gives up waiting for the next after two seconds.
class resetting_server {
  public:
    // The address leaves the port at zero, so the kernel picks a free one and getsockname reads it
    // back for base(). listen() comes before the thread starts, so a client may connect before the
    // thread reaches accept().
    explicit resetting_server(int count) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        listen(fd_, count);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, count] {
            for (int i = 0; i < count; i++) {
                pollfd p{fd_, POLLIN, 0};
                // The timeout ends the thread when fewer than `count` clients come; otherwise the
                // join in the destructor would wait forever for a connection.
                if (poll(&p, 1, 2000) != 1) return;
                const int c = accept(fd_, nullptr, nullptr);
                char request[4096];
                (void)!recv(c, request, sizeof request, 0);
                // Lingering switched on with a time of zero makes close() send a reset instead of
                // an orderly end of stream, so the client sees an error and not an empty reply.
                const linger reset{1, 0};
                setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(c);
            }
        });
    }
    // The thread polls and accepts on fd_, so it has to finish before the descriptor is closed.
    ~resetting_server() {
        thread_.join();
        close(fd_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// gtest builds a new fixture for each test, so the folder, the log recorder and the scripted
// server start out fresh. fetch() records the state of the file before its call, and
// left_as_before() compares the folder with that record, so the two belong together as a pair.
class image_fetcher_test : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the pool and the timeouts are shared by its tests, unlike
    // the fixture's members.
    static void SetUpTestSuite() {
        socket_pool_init();
        tcp_set_timeouts(1000, 2000);
    }
    void SetUp() override { route_log_lines(&front); }
    // The route is taken away while `front` still exists; the fixture's members are destroyed only
    // after TearDown.
    void TearDown() override { route_log_lines(nullptr); }

    // Notes whether the file exists and what it holds, then calls the fetcher and keeps its
    // message in `error`. A test that prepares an old picture must therefore write it before
    // calling this.
    int fetch(const std::string& address, int keep_alive = 1, int redirected = 0) {
        had_file = file_exists(path.c_str());
        before = had_file ? file_bytes(path) : "";
        char buffer[IMAGE_ERROR_SIZE];
        // Filler instead of zeros means that an empty or terminated message can only come from
        // fetch_image. The assignment to `error` relies on that terminator, after a success as
        // well.
        memset(buffer, 'x', sizeof buffer);
        int result = fetch_image(address.c_str(), path.c_str(), buffer, keep_alive, redirected);
        error = buffer;
        return result;
    }
    // After a failed fetch: the file as it was before it (or still none), nothing beside it.
    bool left_as_before() const {
        // Existence is compared first, so a file that appeared or vanished is noticed, and the
        // bytes are read only when there was a file before.
        if (file_exists(path.c_str()) != had_file || (had_file && file_bytes(path) != before))
            return false;
        // Any other entry in the folder counts as a failure, which catches a partial or temporary
        // file left next to the picture.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (entry.path().string() != path) return false;
        return true;
    }
    // How a first call of `address` failed.
    image_failure failure_of(const std::string& address) {
        // The value starts as `connection`, so a result of `none` proves that fetch_image set it.
        // No record of the file is taken here, so left_as_before() would still compare with the
        // last fetch().
        char buffer[IMAGE_ERROR_SIZE];
        image_failure failure = image_failure::connection;
        (void)fetch_image(address.c_str(), path.c_str(), buffer, 1, 0, &failure);
        error = buffer;
        return failure;
    }
    std::string url(const char* path_and_query) const { return server.base() + path_and_query; }
    // The exact bytes of a request head, so a changed, added or reordered header fails the
    // comparison. `keep_alive` switches both the version and the Connection line: HTTP/1.1 with
    // keep-alive, HTTP/1.0 with close. The Host line carries the port of the fixture's own
    // `server`, so this does not fit requests sent to a server local to a test.
    std::string request(const std::string& target, bool keep_alive) const {
        return "GET " + target + (keep_alive ? " HTTP/1.1" : " HTTP/1.0") +
               "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 "
               "(compatible; MSIE 8.0; Windows NT 5.2; Trident/4.0; CIBA)\r\nHost: 127.0.0.1:" +
               std::to_string(server.port()) +
               (keep_alive ? "\r\nConnection: keep-alive" : "\r\nConnection: close") + "\r\n\r\n";
    }

    recording_ports front;
    temp_dir dir;
    // Initialised from `dir`, which must stay declared above it.
    std::string path = dir.file("image.jpg");
    std::string error;
    bool had_file = false;
    std::string before;  // the file's bytes before the last fetch
    scripted_server server;
};

TEST_F(image_fetcher_test, stores_the_image_and_keeps_the_connection) {
    server.add(ok(jpeg));
    server.add(ok(std::string("\x89PNG", 4)));
    // The address holds an HTML-escaped ampersand; the request checked below must carry a plain
    // `&`.
    ASSERT_EQ(fetch(url("/i/a.jpg?x=1&amp;y=2")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), jpeg);
    ASSERT_EQ(fetch(url("/b.png")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), std::string("\x89PNG", 4));  // truncated, then written
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, request("/i/a.jpg?x=1&y=2", true));
    // The same connection number for both requests shows that the second fetch reused the kept
    // connection. The empty log below shows that neither fetch needed its retry.
    EXPECT_EQ(seen[1].connection, seen[0].connection);
    EXPECT_TRUE(front.log_lines.empty());
}

// Pictures carry no secret: an https address is fetched over plain HTTP (on port 80 for the
// TLS port, on its own port otherwise), and heads as senders write them are read.
TEST_F(image_fetcher_test, https_pictures_come_over_plain_http_with_heads_as_written) {
    // Three oddities in one reply: an interim 100 head to be skipped, a status line without a
    // reason phrase, and a lower-case header name with no space after the colon.
    server.add("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200\r\ncontent-length:" +
               std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg);
    const std::string address =
        "https://127.0.0.1:" + std::to_string(server.port()) + "/i/secure.jpg";
    ASSERT_EQ(fetch(address), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), jpeg);
    // One request means that the plain attempt worked at once, with no failed try before it.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].text, request("/i/secure.jpg", true));
}

TEST_F(image_fetcher_test, accepts_the_four_signatures_only) {
    // The two-byte bodies show that two bytes are enough to recognise a format, while the single
    // "G" is too short to match.
    const std::pair<std::string, int> bodies[] = {
        {std::string("\xFF\xD8", 2), IMAGE_STORED},
        {"\x89P", IMAGE_STORED},
        {"GIF89a", IMAGE_STORED},
        {"BM....", IMAGE_STORED},
        {"<html>", IMAGE_REFUSED},
        {"G", IMAGE_REFUSED},
    };
    for (const auto& [body, result] : bodies) {
        SCOPED_TRACE(body);
        scripted_server one;
        one.add(ok(body));
        // A refused body is asked for a second time, so the same reply is queued twice; an
        // accepted one leaves this copy unused.
        one.add(ok(body), true);
        EXPECT_EQ(fetch(one.base() + "/p"), result);
        if (result == IMAGE_STORED)
            EXPECT_EQ(file_bytes(path), body);
        else
            EXPECT_TRUE(left_as_before());
        // When the first refused body arrives, `path` still holds "BM...." from the round before,
        // so the check above also proves that a refusal keeps an existing picture.
        if (result != IMAGE_STORED) {
            EXPECT_EQ(error, gbk("下载的图片格式不受支持"));
        }
    }
}

TEST_F(image_fetcher_test, failures_are_retried_once_over_http_1_0_and_logged) {
    // The numbers sit just past a limit or contradict the body: 10485761 is 10 * 1024 * 1024 + 1,
    // the hex size 80000000 is 2^31 and shows up as -2147483648 in a 32-bit int, and the lengths 2
    // and 99 are below and above the 14 bytes sent.
    struct {
        std::string reply;
        int result;
        const char* message;  // UTF-8
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n", IMAGE_TRANSFER_FAILED, "404 Not Found - 文件不存在"},
        {"HTTP/1.1 500 Oops\r\n\r\n", IMAGE_TRANSFER_FAILED,
         "返回错误的http状态码:\nHTTP/1.1 500 Oops\r\n\r\n"},
        {ok(jpeg, "Content-Encoding: gzip\r\n"), IMAGE_TRANSFER_FAILED,
         "header.contentEncoding:gzip"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10485761\r\n\r\n", IMAGE_REFUSED,
         "fileSize=0, header.contentLength: 10485761, 大于10M"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n" + jpeg, IMAGE_REFUSED,
         "readTotal > fileSize, 当前下载的文件数据大小:14, fileSize:2"},
        {chunked_head + "80000000\r\n", IMAGE_TRANSFER_FAILED,
         "不正常: 这里就有问题了, chunksize:-2147483648"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n" + jpeg, IMAGE_REFUSED,
         "图片大小:99, 实际接收到的文件大小:14, ret:0, errno:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        scripted_server one;
        // Both attempts get the same bad reply, so the result and message checked below are those
        // of a fetch whose retry failed too.
        one.add(c.reply, true);
        one.add(c.reply, true);
        front.log_lines.clear();
        std::string address = one.base() + "/img.jpg";
        EXPECT_EQ(fetch(address), c.result);
        EXPECT_EQ(error, gbk(c.message));
        EXPECT_TRUE(left_as_before());
        auto seen = one.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_NE(seen[1].text.find(" HTTP/1.0\r\n"), std::string::npos);
        // Two attempts but one log line: the first failure is logged together with the notice of
        // the retry, while the second is reported only through the result and `error`.
        ASSERT_EQ(front.log_lines.size(), 1u);
        // rfind with position 0 can match only at the very start, so comparing it with 0 is a
        // prefix test. The same idiom is used throughout these tests.
        EXPECT_EQ(front.log_lines[0].rfind(gbk("下载失败：") + address + "(useKeepAlive:1)" +
                                               gbk("，返回的错误信息：\r\n"),
                                           0),
                  0u);
        EXPECT_NE(front.log_lines[0].find(gbk("\r\n重试一次...")), std::string::npos);
    }
}

// Without a length or chunks, only the closing of the connection marks the end of a body. The
// first attempt asked for keep-alive and cannot accept that; the HTTP/1.0 retry can, so the
// picture is stored and one log line remains.
TEST_F(image_fetcher_test, a_length_free_kept_reply_is_fetched_again_without_keep_alive) {
    server.add("HTTP/1.1 200 OK\r\n\r\n" + jpeg, true);
    server.add("HTTP/1.0 200 OK\r\n\r\n" + jpeg, true);
    EXPECT_EQ(fetch(url("/a")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), jpeg);
    ASSERT_EQ(front.log_lines.size(), 1u);
    // -1 stands for a Content-Length that was not sent.
    EXPECT_NE(front.log_lines[0].find("Connection: keep-alive, Content-Length = -1"),
              std::string::npos);

    // With "Connection: close" the first attempt reads to the end, yet is still incomplete.
    front.log_lines.clear();
    scripted_server closing;
    closing.add("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + jpeg, true);
    closing.add("HTTP/1.0 200 OK\r\n\r\n" + jpeg, true);
    EXPECT_EQ(fetch(closing.base() + "/a"), IMAGE_STORED) << error;
    ASSERT_EQ(front.log_lines.size(), 1u);
    EXPECT_NE(front.log_lines[0].find(gbk("(fileSize:未定义, readTotal:14)")), std::string::npos);
}

TEST_F(image_fetcher_test, follows_one_redirect_and_cuts_the_webp_suffix) {
    scripted_server target;
    // The suffix is cut although it is written in capitals: "/p.JPG_.WEBP" is requested as
    // "/p.JPG".
    server.add("HTTP/1.1 302 Found\r\nLocation: " + target.base() + "/p.JPG_.WEBP\r\n\r\n");
    target.add(ok(jpeg));
    EXPECT_EQ(fetch(url("/a")), IMAGE_STORED) << error;
    EXPECT_EQ(target.requests().at(0).text.rfind("GET /p.JPG HTTP/1.1\r\n", 0), 0u);

    std::string again = "HTTP/1.1 302 Found\r\nLocation: " + url("/c") + "\r\n\r\n";
    // Here /a leads to /b, and /b answers with a second redirect to /c, which is not followed and
    // becomes an HTTP status error quoting the whole head.
    server.add("HTTP/1.1 301 Moved\r\nLocation: " + url("/b") + "\r\n\r\n");
    server.add(again);
    server.add(again);
    EXPECT_EQ(fetch(url("/a")), IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error, gbk("返回错误的http状态码:\n") + again);
    EXPECT_TRUE(left_as_before());
    auto seen = server.requests();
    // Four requests: /a from the first half, /a again, then /b twice. The retry repeats the
    // redirected address /b over HTTP/1.0 and does not go back to /a.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].text, request("/b", true));
    EXPECT_EQ(seen[3].text, request("/b", false));
}

TEST_F(image_fetcher_test, failures_that_are_not_retried) {
    EXPECT_EQ(fetch("ftp://127.0.0.1/a.jpg"), IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error, gbk("无法parse下载图片地址"));
    // 1024 characters of path alone exceed what the fetcher accepts. Like the unsupported scheme
    // above, this is refused before a connection is opened, as the count of 0 shows.
    std::string long_path(1024, 'p');
    EXPECT_EQ(fetch(url("/") + long_path), IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error.rfind(gbk("图片地址太长")), 0u);
    EXPECT_EQ(server.connections_accepted(), 0);

    server.add(ok(jpeg));
    // The server would deliver a good picture, but the folder does not exist, so creating the file
    // fails after the request has gone out. A local failure like this gets no second request.
    path = dir.file("missing-folder/image.jpg");
    EXPECT_EQ(fetch(url("/a")), IMAGE_CREATE_FAILED);
    EXPECT_EQ(error, gbk("图片下载失败：无法创建新文件。"));
    // The scripted reply does not ask the server to close, so the close awaited here comes from
    // the fetcher, which does not keep this connection.
    EXPECT_TRUE(server.wait_closed(1));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(front.log_lines.empty());
}

TEST_F(image_fetcher_test, a_full_disk_stops_with_result_minus_2) {
    // The body starts with "BM" to pass the signature check, and it must be longer than the
    // 10,000-byte limit below for a write to fail.
    server.add(ok(std::string(3 * HTTP_BUFFER_SIZE, 'B').replace(0, 2, "BM")));
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default. Ignored, it
    // lets the write fail with an error that the fetcher can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards.
    small.rlim_cur = 10000;  // the file system is "full" after 10,000 bytes
    setrlimit(RLIMIT_FSIZE, &small);
    int result = fetch(url("/big.bmp"));
    // Restored before any check runs, because the limit applies to every file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, IMAGE_WRITE_FAILED);
    EXPECT_EQ(error, gbk("写入文件时出错，请检查硬盘可用空间是否已不足。"));
    EXPECT_TRUE(left_as_before());
    EXPECT_EQ(server.requests().size(), 1u);
}

// A picture of an earlier package is replaced only by a whole new one: a fetch that fails, is
// cut off or finds the disk full leaves it byte for byte, and nothing beside it.
TEST_F(image_fetcher_test, a_failed_fetch_leaves_the_picture_that_was_there) {
    const std::string old_picture = std::string("\xFF\xD8", 2) + "a picture of yesterday";
    const std::string big_bmp = std::string(3 * HTTP_BUFFER_SIZE, 'B').replace(0, 2, "BM");
    const struct {
        const char* name;
        std::string reply;
        // Zero leaves the limit as it was, so only the last case runs into a full disk.
        rlim_t file_size_limit;  // 0: none
    } cases[] = {
        {"not an image", ok("<html>"), 0},
        {"cut off in the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + jpeg, 0},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0},
        {"disk full", ok(big_bmp), 10000},
    };
    signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case and before the limit is lowered, so each fetch starts from
        // the same old picture and records it as the state to keep.
        put_file_bytes(path, old_picture);
        scripted_server one;
        one.add(c.reply, true);
        one.add(c.reply, true);
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        if (c.file_size_limit) small.rlim_cur = c.file_size_limit;
        setrlimit(RLIMIT_FSIZE, &small);
        const int result = fetch(one.base() + "/p.jpg");
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_NE(result, IMAGE_STORED);
        EXPECT_TRUE(left_as_before());
        EXPECT_EQ(file_bytes(path), old_picture);
    }
    server.add(ok(jpeg));
    EXPECT_EQ(fetch(url("/new.jpg")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), jpeg);
    // One entry in the folder: a successful fetch leaves nothing beside the picture either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);

    // A folder in the picture's place stays, and the picture cannot be made.
    path = dir.file("folder.jpg");
    ASSERT_TRUE(std::filesystem::create_directory(path));
    server.add(ok(jpeg));
    EXPECT_EQ(fetch(url("/new.jpg")), IMAGE_CREATE_FAILED);
    EXPECT_EQ(error, gbk("图片下载失败：无法创建新文件。"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // The two entries are the image stored above and the folder itself, so the failed attempt
    // added nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

TEST_F(image_fetcher_test, chunked_images_split_anywhere) {
    // The chunks hold 4 and 0xa = 10 bytes, together the 14 of `jpeg`; the second size line also
    // carries an extension that has to be skipped.
    const std::string reply = chunked_head + "4\r\n" + jpeg.substr(0, 4) + "\r\na;x\r\n" +
                              jpeg.substr(4) + "\r\n0\r\n\r\n";
    // Cuts run from 1 to size - 1, so both parts are non-empty and every boundary is tried,
    // including those inside a CRLF, a size line and the final chunk.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        script_step step;
        step.reply = reply;
        step.cuts = {cut};
        step.pause_ms = 2;
        server.add(step);
    }
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_EQ(fetch(url("/c")), IMAGE_STORED) << error;
        EXPECT_EQ(file_bytes(path), jpeg);
    }
    // All the fetches share one connection, so each must read its reply up to the last CRLF. Bytes
    // left over would make the connection unfit for the next request.
    EXPECT_EQ(server.connections_accepted(), 1);
}

TEST_F(image_fetcher_test, limits_hold_for_every_body) {
    // The chunk size a00000 in hex is 10485760, or 10 MiB. It has to equal HTTP_MAX_BODY, because
    // the body built here is announced with that size.
    std::string big(HTTP_MAX_BODY, 'B');
    big[1] = 'M';
    server.add(chunked_head + "a00000\r\n" + big + "\r\n0\r\n\r\n");
    ASSERT_EQ(fetch(url("/")), IMAGE_STORED) << error;
    EXPECT_EQ(file_size(path.c_str()), HTTP_MAX_BODY);

    // The limit is passed once by a single chunk and once by the sum, 10485760 + 1. Both replies
    // stop after the size line, so the refusal cannot depend on receiving the excess data.
    const std::string over[] = {
        chunked_head + "a00001\r\n",
        chunked_head + "a00000\r\n" + big + "\r\n1\r\n",
    };
    for (const std::string& reply : over) {
        scripted_server one;
        one.add(reply, true);
        // Called without keep-alive, a fetch has no second attempt, so one queued reply is enough.
        EXPECT_EQ(fetch(one.base() + "/", 0), IMAGE_REFUSED);
        EXPECT_EQ(error.rfind("fileSize=0, header.isChunked:1, chunksize:"), 0u);
        EXPECT_TRUE(left_as_before());
    }
    scripted_server plain;
    // With neither a length nor chunks nothing announces the size, so the excess shows only in the
    // count of bytes read.
    plain.add("HTTP/1.0 200 OK\r\n\r\n" + big + "B", true);
    EXPECT_EQ(fetch(plain.base() + "/", 0), IMAGE_REFUSED);
    EXPECT_EQ(error.rfind("header.contentLength: -1, readTotal:"), 0u);
    EXPECT_TRUE(left_as_before());
}

TEST_F(image_fetcher_test, a_chunked_body_cut_short_is_never_an_image) {
    // The chunk announces 0xe = 14 bytes and only 6 arrive. They start with a valid JPEG
    // signature, so the check for completeness has to reject them.
    server.add(chunked_head + "e\r\n" + jpeg.substr(0, 6), true);
    EXPECT_EQ(fetch(url("/"), 0), IMAGE_REFUSED);
    EXPECT_EQ(error, gbk("(fileSize:未定义, readTotal:6), (header.isChunked:1, "
                         "isChunkReceiveCompleted:0)"));
    EXPECT_TRUE(left_as_before());

    scripted_server between;
    // All 14 bytes arrive, but the closing zero-size chunk is absent, so the body still does not
    // count as complete. The 4294967295 in the message is the unknown length -1 printed as an
    // unsigned 32-bit number.
    between.add(chunked_head + "e\r\n" + jpeg + "\r\n", true);
    EXPECT_EQ(fetch(between.base() + "/", 0), IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error.rfind(gbk("下载图片失败3: 图片大小:4294967295, 实际接收到的文件大小:14")), 0u);
    EXPECT_TRUE(left_as_before());
}

TEST_F(image_fetcher_test, a_body_piece_past_content_length_is_cut_at_the_length) {
    std::string image(100000, 'i');
    image.replace(0, 2, "\xFF\xD8");
    // One script entry holds two complete replies, so bytes beyond the 100,000 of the first can
    // arrive in the same read as its end and must not reach the file.
    server.add(ok(image) + ok(std::string(4000, 'x')));  // one write: the body, then more
    server.add(ok(jpeg));
    ASSERT_EQ(fetch(url("/1.jpg")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), image);
    EXPECT_EQ(server.requests().size(), 1u);
    // The bytes left on the idle connection answer no request: a fresh connection is used.
    ASSERT_EQ(fetch(url("/2.jpg")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), jpeg);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // Connections are numbered from 0, so 1 is a second one.
    EXPECT_EQ(seen[1].connection, 1);
    EXPECT_TRUE(front.log_lines.empty());
}

TEST_F(image_fetcher_test, the_first_image_after_an_idle_pause_is_not_retried) {
    server.add(ok(jpeg), true);  // kept alive by the head, closed by the server
    server.add(ok(jpeg));
    ASSERT_EQ(fetch(url("/1.jpg")), IMAGE_STORED) << error;
    // Waiting for the close makes sure that the kept connection is already dead when the second
    // fetch starts; without it the outcome would depend on timing.
    ASSERT_TRUE(server.wait_closed(1));
    ASSERT_EQ(fetch(url("/2.jpg")), IMAGE_STORED) << error;
    EXPECT_TRUE(front.log_lines.empty());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The request has the HTTP/1.1 form, so it is a first attempt on a new connection and not the
    // HTTP/1.0 retry.
    EXPECT_EQ(seen[1].text, request("/2.jpg", true));
}

TEST_F(image_fetcher_test, control_bytes_in_an_address_never_reach_the_socket) {
    const std::string port = std::to_string(server.port());
    // A space is refused only in the host; the path cases use CR LF, a tab and DEL.
    const std::string addresses[] = {
        url("/a\r\nX-Injected: 1.jpg"),
        url("/a\tb.jpg"),
        url("/a\x7F.jpg"),
        "http://127.0.0.1 x:" + port + "/a.jpg",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(fetch(address), IMAGE_TRANSFER_FAILED);
        EXPECT_EQ(error.rfind(gbk("图片地址含有控制字符或空格 (0x")), 0u);
        EXPECT_TRUE(left_as_before());
    }
    EXPECT_EQ(fetch(url("/a\r\nb.jpg")), IMAGE_TRANSFER_FAILED);
    // The message names the first offending byte: the address holds CR and then LF, and 0x0D is
    // reported.
    EXPECT_EQ(error, gbk("图片地址含有控制字符或空格 (0x0D), 未下载"));
    EXPECT_EQ(server.connections_accepted(), 0);
    EXPECT_TRUE(front.log_lines.empty());  // refused, not retried

    server.add(ok(jpeg));
    // Spaces and bytes above 0x7F in the path or query are percent-encoded instead of refused, so
    // "x=1 2" is sent as "x=1%202", which is 1, %20, 2.
    ASSERT_EQ(fetch(url("/a b\xD6\xD0.jpg?x=1 2")), IMAGE_STORED) << error;
    EXPECT_EQ(server.requests().at(0).text, request("/a%20b%D6%D0.jpg?x=1%202", true));
}

TEST_F(image_fetcher_test, broken_framing_is_never_stored) {
    const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: ";
    // Some numbers would look harmless if cut to 32 bits: 4294967298 and hex 100000002 are both
    // 2^32 + 2 and would become 2. 9223372036854775808 is 2^63, one more than a signed 64-bit
    // integer holds. The last case announces 2 bytes and sends 14, so the third stands where CRLF
    // belongs.
    struct {
        std::string reply;
        const char* message;  // UTF-8
    } cases[] = {
        {length + "9223372036854775808\r\n\r\n" + jpeg,
         "header.contentLength 无效: 不是 0 到 2147483647 之间的十进制数"},
        {length + "-5\r\n\r\n" + jpeg,
         "header.contentLength 无效: 不是 0 到 2147483647 之间的十进制数"},
        {length + "4294967298\r\n\r\n" + jpeg,  // not 2
         "header.contentLength 无效: 不是 0 到 2147483647 之间的十进制数"},
        {chunked_head + "-5\r\n\r\n", "不正常: chunk 大小行不是十六进制数"},
        {chunked_head + "100000002\r\n" + jpeg.substr(0, 2) + "\r\n0\r\n\r\n",
         "不正常: chunk 大小行不是十六进制数"},
        {chunked_head + "2\r\n" + jpeg + "\r\n0\r\n\r\n",
         "不正常: chunk 数据后面不是 CRLF, chunksize:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        scripted_server one;
        one.add(c.reply, true);
        one.add(c.reply, true);
        EXPECT_EQ(fetch(one.base() + "/a.jpg"), IMAGE_TRANSFER_FAILED);
        EXPECT_EQ(error, gbk(c.message));
        EXPECT_TRUE(left_as_before());
    }
}

TEST_F(image_fetcher_test, a_location_too_long_for_its_field_is_not_followed) {
    scripted_server target;
    // The 600 letters alone exceed the 511 bytes allowed. The target must see no connection at
    // all, since a shortened address would name a different picture.
    std::string moved = "HTTP/1.1 302 Found\r\nLocation: " + target.base() + "/" +
                        std::string(600, 'a') + ".jpg\r\n\r\n";
    server.add(moved, true);
    server.add(moved, true);
    EXPECT_EQ(fetch(url("/a.jpg")), IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error, gbk("重定向地址 (Location) 超过 511 字节, 不跟随"));
    EXPECT_EQ(target.connections_accepted(), 0);
    EXPECT_TRUE(left_as_before());
}

TEST_F(image_fetcher_test, many_tiny_chunks_make_one_image) {
    std::string reply = chunked_head;
    std::string image;
    // Each data byte costs 6 bytes on the wire, so 100,000 bytes of picture travel as 600,000
    // bytes of chunks. The first two letters are B and M to satisfy the signature check.
    for (int i = 0; i < 100000; ++i) {  // more than one write buffer of the file
        char c = i == 0 ? 'B' : i == 1 ? 'M' : char('a' + i % 26);
        image += c;
        reply += std::string("1\r\n") + c + "\r\n";
    }
    server.add(reply + "0\r\n\r\n");
    ASSERT_EQ(fetch(url("/")), IMAGE_STORED) << error;
    EXPECT_EQ(file_bytes(path), image);
}

TEST_F(image_fetcher_test, the_whole_fetch_has_a_deadline) {
    EXPECT_EQ(IMAGE_DEADLINE_MS, 300000);
    // Zero selects the default of 300,000 ms, which is five minutes.
    image_set_deadline(0);
    EXPECT_EQ(image_deadline_ms(), 300000);

    // The length 60 matches "BM" plus 58 letters, so the reply is valid and only the time it takes
    // can make the fetch fail.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n";
    server.add(trickled(head + "BM" + std::string(58, 't'), head.size() + 1, 20));
    image_set_deadline(200);
    int result = fetch(url("/slow.bmp"));
    // The deadline is not part of the fixture, so it is put back before the checks; otherwise
    // later fetches would run with 200 ms.
    image_set_deadline(0);
    EXPECT_EQ(result, IMAGE_TRANSFER_FAILED);
    EXPECT_EQ(error.rfind(gbk("下载超时: 超过 0.2 秒还没有接收完, readTotal:")), 0u) << error;
    EXPECT_TRUE(left_as_before());
    EXPECT_EQ(server.requests().size(), 1u);  // not retried past the deadline
    EXPECT_TRUE(front.log_lines.empty());
}

TEST_F(image_fetcher_test, a_lost_connection_is_told_from_an_answer) {
    const image_failure connection = image_failure::connection, none = image_failure::none;

    closed_port refused;
    EXPECT_EQ(failure_of(refused.base() + "/a.jpg"), connection) << error;
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
    {
        // The count must cover both attempts, so that the retry also meets a reset.
        resetting_server reset(2);  // the first attempt and its retry
        EXPECT_EQ(failure_of(reset.base() + "/a.jpg"), connection) << error;
    }
    server.add(trickled(ok(jpeg), 10, 50));
    image_set_deadline(100);
    // Running out of time counts as a lost connection too, even though the server had begun to
    // answer.
    const image_failure late = failure_of(url("/slow.jpg"));
    image_set_deadline(0);
    EXPECT_EQ(late, connection) << error;

    // A host that answers is there, whatever it answers.
    server.add(ok(jpeg));
    EXPECT_EQ(failure_of(url("/stored.jpg")), none);
    // These fetches all fail, through a status, a wrong signature and a short body, yet the
    // failure kind stays `none` because the host did answer.
    for (const std::string& reply :
         {std::string("HTTP/1.1 404 Not Found\r\n\r\n"), ok("<html>"),
          "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nConnection: close\r\n\r\n" + jpeg}) {
        SCOPED_TRACE(reply);
        scripted_server one;
        one.add(reply, true);
        one.add(reply, true);
        EXPECT_EQ(failure_of(one.base() + "/a.jpg"), none) << error;
    }
}

}  // namespace
