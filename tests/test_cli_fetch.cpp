// baobei-cli fetch and fetch-image as a user runs them, against a scripted server.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/bounded_wait.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace {

// Runs shell command lines, baobei-cli and once curl, against a local server that answers with
// replies laid down beforehand. A test queues the replies, starts the command and waits for it,
// then compares exit status, standard output and standard error; some also look at the requests
// the server recorded. Both streams go through files in the test's temporary folder and come back
// as strings, so one result stays valid when the next command overwrites the files.
struct run_output {
    int status;
    std::string out;  // standard output, bytes as written
    std::string err;
};

class cli_fetch_test : public ::testing::Test {
  protected:
    // Runs a command line (arguments already quoted) with its own settings file.
    run_output run(const std::string& arguments) {
        // The settings file is written empty, and its path is passed as a shell assignment that
        // holds for this one command. A caller may put further assignments before the program,
        // since they all precede the command word. The single quotes need paths without a quote in
        // them.
        std::string command = "BAOBEI_SETTINGS='" + dir.write("baobei.conf", "") + "' " +
                              arguments + " >'" + dir.file("out") + "' 2>'" + dir.file("err") + "'";
        int status = system(bounded_command(command).c_str());
        const bool killed = ran_too_long(status, arguments);
        // WEXITSTATUS means something only after a normal exit, so a command that died by a signal
        // or ran over its time gives -1, which matches neither the 0 nor the 1 the tests expect.
        return {WIFEXITED(status) && !killed ? WEXITSTATUS(status) : -1,
                file_bytes(dir.file("out")), file_bytes(dir.file("err"))};
    }
    std::string cli() const { return std::string("'") + BAOBEI_BINARY_DIR + "/baobei-cli'"; }

    temp_dir dir;
    scripted_server server;
};

TEST_F(cli_fetch_test, prints_the_body_exactly_as_a_plain_client_receives_it) {
    // The length 14 is given because the body holds a NUL byte, at which a plain literal would
    // end. The chunks of 5 and 9 bytes part the byte pair D6 D0, and the CR LF CR LF inside the
    // body must not be taken for the end of a header.
    std::string body("bin\0\xD6\xD0\xFF\r\n\r\nend", 14);
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n" +
                        body.substr(0, 5) + "\r\n9\r\n" + body.substr(5) + "\r\n0\r\n\r\n";
    server.add(reply, true);
    server.add(reply, true);
    run_output mine = run(cli() + " fetch " + server.base() + "/doc");
    run_output curl = run("curl -s " + server.base() + "/doc");
    EXPECT_EQ(mine.status, 0) << mine.err;
    EXPECT_EQ(mine.out, body);
    EXPECT_EQ(mine.out, curl.out);
}

TEST_F(cli_fetch_test, options_and_failures) {
    server.add("HTTP/1.0 200 OK\r\n\r\nplain", true);
    run_output r = run(cli() + " fetch --cookie 'a=1' --no-keep-alive " + server.base() + "/x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "plain");
    const std::string seen = server.requests().at(0).text;
    EXPECT_EQ(seen.rfind("GET /x HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(seen.find("\r\nConnection: close\r\nCookie: a=1\r\n\r\n"), std::string::npos);

    server.add("HTTP/1.1 404 Not Found\r\n\r\n", true);
    r = run(cli() + " fetch --no-keep-alive " + server.base() + "/gone");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kind 2: 404 Not Found - 文件不存在\n");

    server.add("HTTP/1.1 302 Found\r\nLocation: " + server.base() + "/b\r\n\r\n", true);
    r = run(cli() + " fetch --no-keep-alive --no-redirect " + server.base() + "/a");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kind 2: 返回错误的http状态码:\nHTTP/1.1 302 Found", 0), 0u);

    r = run(cli() + " fetch ftp://127.0.0.1/");
    EXPECT_EQ(r.err, "kind 1: 网址不符合规范\n");
}

// "https:" is TLS on any port: a plain server there is refused before anything is sent, and
// its answer is never taken for a body.
TEST_F(cli_fetch_test, an_https_address_to_a_plain_server_fails) {
    server.greet("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
    server.add("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain", true);
    const std::string address =
        "https://127.0.0.1:" + std::to_string(server.port()) + "/s?code=SECRET";
    for (const char* keep : {"", "--no-keep-alive "}) {
        SCOPED_TRACE(keep);
        run_output r = run(cli() + " fetch " + keep + "'" + address + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.find("plain"), std::string::npos) << r.out;
        // OpenSSL gives this reason when the first bytes from the peer are no TLS record, here the
        // letters HTTP.
        EXPECT_NE(r.err.find("kind 1: BIO_do_connect(ssl_bio) Error. (wrong version number)"),
                  std::string::npos)
            << r.err;
    }
    EXPECT_TRUE(server.requests().empty());
}

// The program links no TLS library: it opens it at its first TLS connection, which then checks
// the certificate as before (one signed by the test CA for localhost, one for another name).
TEST_F(cli_fetch_test, an_https_address_is_fetched_through_the_tls_library_it_opens) {
    ASSERT_TRUE(make_test_ca(dir.path));
    tls_identity localhost, other;
    ASSERT_TRUE(make_test_server_cert(dir.path, "localhost", &localhost));
    ASSERT_TRUE(make_test_server_cert(dir.path, "other.example", &other));
    // OpenSSL takes its default trust file from SSL_CERT_FILE; without it the test CA would be
    // unknown, and both servers would be refused for that instead of the second for its name
    // alone.
    const std::string trust = "SSL_CERT_FILE='" + dir.file("ca.pem") + "' ";
    scripted_server good(&localhost), wrong_name(&other);
    good.add("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret", true);
    run_output r = run(trust + cli() + " fetch --no-keep-alive 'https://localhost:" +
                       std::to_string(good.port()) + "/s'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "secret");
    wrong_name.add("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret", true);
    r = run(trust + cli() + " fetch --no-keep-alive 'https://localhost:" +
            std::to_string(wrong_name.port()) + "/s'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("BIO_do_connect(ssl_bio) Error. (hostname mismatch)"), std::string::npos)
        << r.err;
}

TEST_F(cli_fetch_test, fetch_image_prints_the_result_number) {
    std::string gif = "GIF89a-image";
    server.add("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n" + gif);
    std::string file = dir.file("a.gif");
    run_output r = run(cli() + " fetch-image " + server.base() + "/a.gif '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(file_bytes(file), gif);

    // Status 200 and a right length are not enough: the content is no picture, so the command
    // prints 0 and exits with 1. Two replies are queued, so a second request from the same run
    // would also meet HTML.
    server.add("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<html>");
    server.add("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n<html>", true);
    r = run(cli() + " fetch-image " + server.base() + "/b.gif '" + dir.file("b.gif") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(r.err, "下载的图片格式不受支持\n");
}

}  // namespace
