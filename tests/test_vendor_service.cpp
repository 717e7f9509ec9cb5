// The reference vendor service, run as the real program against a small catalogue.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "../service/head_reader.h"
#include "acquire/item_record.h"
#include "acquire/page_record.h"
#include "support/temp_dir.h"
#include "support/vendor_service.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Idle connections held open while another client asks for a page.
constexpr int IDLE_CONNECTIONS = 500;
// Generous bounds for a liveness check, far below the stalls of a starved server.
constexpr milliseconds IDLE_OPEN_BOUND{5000};
constexpr milliseconds ANSWER_BOUND{3000};
// Serves both as the option value given to the service and as the lower bound on the measured
// answer time.
constexpr int DELAY_MS = 200;

// Members are destroyed in reverse order, so the service object goes before the temporary
// catalogue it was started on. Keep the catalogue declared first.
struct vendor_fixture : ::testing::Test {
    temp_dir catalogue;
    vendor_service service;

    // The catalogue holds one sample for each kind of request, and secret.txt sits beside www and
    // items so that tests can try to reach it from both. The service starts last, yet several
    // tests add files afterwards and expect them to be served, so they rely on files being found
    // at request time.
    void SetUp() override {
        catalogue.write("startup.txt", "0^1627207,20509^hello {{base}}");
        catalogue.write("rules.txt", "a~b~{{base}}/login");
        mkdir_in("items");
        catalogue.write("items/123.json",
                        "{\"item_get_response\":{\"item\":{\"pic_url\":"
                        "\"{{base}}/img/1.jpg\"}}}");
        mkdir_in("www");
        mkdir_in("www/help");
        catalogue.write("www/help/index.html", "<a href=\"{{base}}/x\">{{base}}</a>");
        // The explicit length keeps the bytes after the embedded zero, where a plain C string
        // would end. It counts 1 + 3 + 8 + 1 + 1 = 14 written bytes plus the literal's own
        // terminator, 15 in all. The placeholder inside must survive, as this is an image.
        catalogue.write("www/logo.png", std::string("\x89PNG{{base}}\0\x01", 15));
        catalogue.write("secret.txt", "not for the web");
        ASSERT_EQ(1, service.start(catalogue.path));
    }
    // A failed assertion leaves this helper but not its caller, so the caller runs on with the
    // failure recorded. The name goes into a shell command between single quotes and so must not
    // contain one itself. Missing parent folders are created too.
    void mkdir_in(const std::string& name) {
        ASSERT_EQ(0, system(("mkdir -p '" + catalogue.file(name) + "'").c_str()));
    }
    // The target is stored in the link as given, and a relative one would be resolved from the
    // link's own folder. That is why callers pass full paths.
    void link_in(const std::string& target, const std::string& name) {
        ASSERT_EQ(0, symlink(target.c_str(), catalogue.file(name).c_str())) << name;
    }
    // Uses EXPECT rather than ASSERT because fatal assertions need a function returning void.
    // After a failed request the caller therefore still gets a body, possibly empty, and carries
    // on. A caller that doesn't check headers leaves head null.
    std::string get(const std::string& path, int expected_status = 200,
                    std::string* head = nullptr) {
        int status = 0;
        std::string body;
        EXPECT_EQ(1, raw_get(service.port, path, &status, &body, head)) << path;
        EXPECT_EQ(expected_status, status) << path;
        return body;
    }
};

TEST_F(vendor_fixture, answers_the_three_requests_with_base_filled_in) {
    EXPECT_EQ("0^1627207,20509^hello " + service.base, get("/startup?v=3.2&code=&account="));
    EXPECT_EQ("a~b~" + service.base + "/login", get("/rules?v=3.2"));
    EXPECT_EQ("{\"item_get_response\":{\"item\":{\"pic_url\":\"" + service.base + "/img/1.jpg\"}}}",
              get("/item?r=2&code=&account=&id=123&n=0"));
    // The id is percent-encoded: %31 is 1, %32 is 2 and the final 3 is literal, giving 123. The
    // code value carries an extra = and a ?, which must not upset the splitting of the parameters
    // after it.
    EXPECT_NE(std::string::npos, get("/item?r=2&code=a=b?c&id=%31%323").find(service.base));
}

TEST_F(vendor_fixture, unknown_or_unsafe_item_ids_get_an_error_response) {
    // In order: a well-formed id with no file, no id at all, an encoded ../secret, an id with a
    // letter, and an empty id.
    const char* paths[] = {"/item?id=999", "/item?r=1", "/item?id=..%2Fsecret", "/item?id=12a",
                           "/item?id="};
    for (const char* path : paths) {
        // The default expected status applies, so these errors travel in the body of a 200 answer,
        // not as a 404.
        std::string body = get(path);
        EXPECT_NE(std::string::npos, body.find("\"error_response\"")) << path;
        EXPECT_NE(std::string::npos, body.find("\"sub_msg\":\"没有找到宝贝\"")) << path;
    }
}

TEST_F(vendor_fixture, redirect_sends_http_and_https_targets_on_with_a_302) {
    struct redirect_case {
        const char* query;
        const char* location;
    };
    // The cases fix four points: encoded & and = inside the target are restored, the scheme is
    // matched without regard to case but sent back as written, a bare = in the value doesn't cut
    // it short, and + becomes a space while encoded non-ASCII bytes come out raw.
    const redirect_case cases[] = {
        {"url=http%3A%2F%2Fshop.example%2Fp%3Fa%3D1%26b%3D2", "http://shop.example/p?a=1&b=2"},
        {"x=1&url=HTTPS%3A%2F%2Fshop.example%2F", "HTTPS://shop.example/"},
        {"url=hTTp://shop.example/p?a=1=2", "hTTp://shop.example/p?a=1=2"},
        {"url=https%3A%2F%2Fshop.example%2Fa+b%E5%AE%9D", "https://shop.example/a b\xE5\xAE\x9D"},
    };
    for (const redirect_case& c : cases) {
        std::string head;
        get(std::string("/r.asp?") + c.query, 302, &head);
        // The search below wants a line end after the address, so that a longer address can't pass
        // as a match. Adding one here lets Location match even as the last line of the head.
        head += "\r\n";
        EXPECT_NE(std::string::npos, head.find(std::string("\r\nLocation: ") + c.location + "\r\n"))
            << c.query << "\n"
            << head;
    }
}

TEST_F(vendor_fixture, redirect_refuses_other_targets_and_control_bytes) {
    // Three groups: targets that don't begin with http or https, including one with a leading
    // space; an empty host, an empty value and a missing url; and valid addresses followed by an
    // encoded control byte. A decoded CR LF copied into the Location header would start a new
    // header line, which is what the Set-Cookie case looks for.
    const char* queries[] = {
        "url=javascript%3Aalert(1)",
        "url=data%3Atext%2Fhtml%2C%3Cscript%3E",
        "url=file%3A%2F%2F%2Fetc%2Fpasswd",
        "url=ftp%3A%2F%2Fshop.example%2F",
        "url=%20http%3A%2F%2Fshop.example%2F",
        "url=http%3A%2F%2F",
        "url=",
        "other=http%3A%2F%2Fshop.example%2F",
        "url=http%3A%2F%2Fshop.example%2F%0D%0ASet-Cookie%3A%20a%3D1",
        "url=http%3A%2F%2Fshop.example%2F%0Ax",
        "url=http%3A%2F%2Fshop.example%2F%00x",
        "url=http%3A%2F%2Fshop.example%2F%09x",
        "url=http%3A%2F%2Fshop.example%2F%7Fx",
    };
    for (const char* query : queries) {
        std::string head;
        std::string body = get(std::string("/r.asp?") + query, 400, &head);
        EXPECT_EQ(std::string::npos, head.find("Location")) << query;
        EXPECT_EQ(std::string::npos, head.find("Set-Cookie")) << query;
        EXPECT_FALSE(body.empty()) << query;
    }
    get("/r.asp", 400);
}

struct shop_fixture : vendor_fixture {
    void SetUp() override {
        // The base set-up must run first, because it writes the common files and starts the
        // service. The shop files below are added while that service is already running.
        vendor_fixture::SetUp();
        mkdir_in("shop/cat-5.htm");
        // The four high bytes are GBK text, not valid UTF-8. They must pass through unchanged
        // while the placeholder beside them is replaced.
        catalogue.write("shop/cat-5.htm/1.html", "one \xB1\xA6\xB1\xB4 {{base}}");
        catalogue.write("shop/cat-5.htm/2.html", "two");
        catalogue.write("shop/cat-5.htm/12.html", "twelve");
        mkdir_in("outside");
        catalogue.write("outside/1.html", "outside the shop");
        // Two links with opposite outcomes: this one leads out of the shop folder and must be
        // refused, though its target does hold a 1.html. The next one stays inside and must work.
        link_in(catalogue.file("outside"), "shop/away.htm");
        link_in(catalogue.file("shop/cat-5.htm"), "shop/alias.htm");
    }
};

TEST_F(shop_fixture, serves_the_page_of_the_last_page_number) {
    struct page_case {
        const char* path;
        const char* body;
    };
    // The last pageNo wins, so 2 followed by 12 gives page 12 and the reverse gives page 2.
    // Leading zeros are accepted, 02 being page 2, and empty parts, a lone == or a broken escape
    // such as %zz are passed over. Without a pageNo the first page is served.
    const page_case cases[] = {
        {"/shop/cat-5.htm?spm=x&pageNo=2&", "two"},
        {"/shop/cat-5.htm?pageNo=2&rnd=5&pageNo=12&", "twelve"},
        {"/shop/cat-5.htm?pageNo=12&pageNo=2", "two"},
        {"/shop/cat-5.htm?q=a?b=c&&==&%zz&pageNo=02&", "two"},
        {"/shop/cat-5.htm?spm=x&rnd=3", nullptr},
        {"/shop/cat-5.htm", nullptr},
        {"/shop/alias.htm?pageNo=2", "two"},
    };
    for (const page_case& c : cases) {
        std::string head;
        // A null body stands for page 1. Its text contains the service's base address, known only
        // once the service runs, so it can't be written in the table.
        std::string expected = c.body ? c.body : "one \xB1\xA6\xB1\xB4 " + service.base;
        EXPECT_EQ(expected, get(c.path, 200, &head)) << c.path;
        EXPECT_NE(std::string::npos, head.find("Content-Type: text/html; charset=gbk")) << c.path;
    }
}

TEST_F(shop_fixture, refuses_bad_names_and_page_numbers_and_missing_pages) {
    // A bad page number isn't replaced by a default: an empty value doesn't fall back to page 1,
    // and 2 followed by x doesn't fall back to 2. Page 2 exists, so the 404 for %32 shows that
    // page numbers, unlike item ids, are not percent-decoded. The later paths try to leave the
    // shop folder through dots, encoded slashes, a zero byte and a link.
    const char* paths[] = {
        "/shop/cat-5.htm?pageNo=3",
        "/shop/cat-5.htm?pageNo=0",
        "/shop/cat-5.htm?pageNo=",
        "/shop/cat-5.htm?pageNo=-1",
        "/shop/cat-5.htm?pageNo=2x",
        "/shop/cat-5.htm?pageNo=10000",
        "/shop/cat-5.htm?pageNo=%32",
        "/shop/cat-5.htm?pageNo=2&pageNo=x",
        "/shop/missing.htm",
        "/shop/",
        "/shop/.",
        "/shop/..?pageNo=1",
        "/shop/cat-5.htm%2F..%2F..%2Fsecret.txt",
        "/shop/cat-5.htm%00",
        "/shop/away.htm",
    };
    for (const char* path : paths) EXPECT_EQ("not found\n", get(path, 404)) << path;
}

TEST_F(vendor_fixture, item_pages_by_their_id_as_the_marketplace_addresses_them) {
    mkdir_in("pages");
    catalogue.write("pages/123.html", "<meta charset=\"gbk\">\xB1\xA6 {{base}}");
    catalogue.write("items/9.html", "not a page");
    // The link's target exists and lies inside the catalogue, but outside the pages folder. The
    // 404 expected for id 9 below thus comes from the link leaving its folder, not from a missing
    // file.
    link_in(catalogue.file("items/9.html"), "pages/9.html");
    std::string head;
    const std::string expected = "<meta charset=\"gbk\">\xB1\xA6 " + service.base;
    EXPECT_EQ(expected, get("/item.htm?id=123", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/html"));
    EXPECT_EQ(expected, get("/item.htm?spm=a&id=123&ns=1", 200));
    for (const char* path : {"/item.htm", "/item.htm?id=", "/item.htm?id=12a", "/item.htm?id=124",
                             "/item.htm?id=..%2Fitems%2F9", "/item.htm?id=9"})
        EXPECT_EQ("not found\n", get(path, 404)) << path;
}

TEST_F(vendor_fixture, static_files_fill_texts_and_keep_images_byte_for_byte) {
    std::string head;
    EXPECT_EQ("<a href=\"" + service.base + "/x\">" + service.base + "</a>",
              get("/help/", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Type: text/html"));
    EXPECT_EQ(std::string("\x89PNG{{base}}\0\x01", 15), get("/logo.png", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Type: image/png"));
    // Larger than an answer gathered whole, and than the socket takes at once.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, starting 0, 138, 25. Since 251 doesn't divide the usual
    // power-of-two buffer sizes (4096 leaves 80), a block that is lost, repeated or swapped shows
    // up as a difference, which a constant fill would hide.
    for (size_t i = 0; i < large.size(); i++) large[i] = static_cast<char>(i * 7919 % 251);
    catalogue.write("www/large.jpg", large);
    EXPECT_EQ(large, get("/large.jpg", 200, &head));
    EXPECT_NE(std::string::npos, head.find("Content-Length: " + std::to_string(large.size())));
    get("/missing.html", 404);
    get("/../secret.txt", 404);
    get("/help/../../secret.txt", 404);
}

TEST_F(vendor_fixture, static_files_never_follow_a_link_out_of_the_folder) {
    link_in("/etc/passwd", "www/passwd");
    link_in(catalogue.file("secret.txt"), "www/secret.txt");
    // Links a whole folder rather than a file, so /up/secret.txt names an ordinary file reached
    // through a linked parent. Checking only the last path component would miss it.
    link_in(catalogue.path, "www/up");
    // This link and the next stay within www and must keep working, so refusing every link would
    // fail the test as well.
    link_in(catalogue.file("www/logo.png"), "www/alias.png");
    link_in(catalogue.file("www/help"), "www/guide");
    for (const char* path : {"/passwd", "/secret.txt", "/up/secret.txt"})
        EXPECT_EQ("not found\n", get(path, 404)) << path;
    EXPECT_EQ(std::string("\x89PNG{{base}}\0\x01", 15), get("/alias.png"));
    EXPECT_EQ("<a href=\"" + service.base + "/x\">" + service.base + "</a>", get("/guide/"));
}

// Closes the connections it holds.
struct connection_set {
    // A descriptor placed here belongs to the set and must not be closed elsewhere. The destructor
    // also runs when a fatal assertion leaves the test early.
    std::vector<int> fds;
    ~connection_set() {
        for (int fd : fds) close(fd);
    }
};

// Returns a connected loopback socket that the caller must close, or -1. The connect blocks, and
// it can succeed before the server has accepted the connection, because the kernel completes the
// handshake on its own.
int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is closed on failure, so the caller has nothing to release when it gets -1.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The test holds every idle connection open itself, so it needs that many files.
void ensure_open_files(rlim_t wanted) {
    rlimit limit;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &limit));
    if (limit.rlim_cur >= wanted) return;
    // An unprivileged process may raise its soft limit only up to the hard one, so a lower hard
    // limit is reported here before setrlimit is tried.
    ASSERT_TRUE(limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted);
    // Only the soft limit changes. The new value holds for the whole test process and stays in
    // force for later tests.
    limit.rlim_cur = wanted;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &limit));
}

TEST_F(vendor_fixture, answers_quickly_while_hundreds_of_connections_sit_idle) {
    // Asks for 500 * 2 + 64 = 1064 files, leaving ample room beyond the 500 sockets held here.
    ensure_open_files(IDLE_CONNECTIONS * 2 + 64);
    connection_set idle;
    auto start = steady_clock::now();
    // The bound is checked between connections, so it doesn't interrupt a connect that is itself
    // blocked. The size check after the loop tells a full set from one that ran out of time.
    while (idle.fds.size() < IDLE_CONNECTIONS && steady_clock::now() - start < IDLE_OPEN_BOUND) {
        int fd = connect_to(service.port);
        ASSERT_GE(fd, 0);
        idle.fds.push_back(fd);
    }
    ASSERT_EQ(static_cast<size_t>(IDLE_CONNECTIONS), idle.fds.size())
        << "connections were not taken within the bound";

    // The clock restarts so that the time spent opening the idle connections doesn't count against
    // the answer.
    start = steady_clock::now();
    EXPECT_EQ("0^1627207,20509^hello " + service.base, get("/startup"));
    EXPECT_LT(steady_clock::now() - start, ANSWER_BOUND);
}

// MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
// which would end the test program. A partial send counts as failure and isn't continued.
bool send_text(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Everything the server sends until it closes (or RAW_GET_TIMEOUT_MS without a byte).
std::string read_to_close(int fd) {
    std::string reply;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    // The time-out starts again for each chunk, so it limits silence, not the total time. A close
    // or an error also wakes poll, and recv then returns 0 or -1 and ends the loop. The caller
    // gets the text so far and can't tell a close from a time-out.
    while (poll(&p, 1, RAW_GET_TIMEOUT_MS) == 1) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    return reply;
}

TEST_F(vendor_fixture, a_small_answer_arrives_whole_on_every_request_of_a_kept_alive_connection) {
    // Head and body in one write: a body written after its head would wait for the client to
    // acknowledge the head (tens of milliseconds for every small answer).
    connection_set held;
    const int fd = connect_to(service.port);
    ASSERT_GE(fd, 0);
    held.fds.push_back(fd);
    const std::string body = "0^1627207,20509^hello " + service.base;
    // The requests reuse one connection without a Connection header, since HTTP/1.1 keeps it open
    // by default.
    for (int request = 1; request <= 3; request++) {
        SCOPED_TRACE(request);
        ASSERT_TRUE(send_text(fd, "GET /startup HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(1, poll(&p, 1, RAW_GET_TIMEOUT_MS)) << "no answer within the bound";
        char buffer[4096];
        // One read on purpose: looping until the answer is complete would hide a body sent
        // separately from its head. The buffer must therefore stay larger than the whole answer.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        const std::string first(buffer, static_cast<size_t>(n));
        const size_t end = first.find("\r\n\r\n");
        ASSERT_NE(std::string::npos, end) << first;
        EXPECT_NE(std::string::npos, first.find("Content-Length: " + std::to_string(body.size())));
        EXPECT_EQ(body, first.substr(end + 4)) << "the first read held only part of the answer";
    }
}

// Whether the server has neither answered nor closed `fd` yet.
bool still_waiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A zero time-out makes poll return at once. Data and a close by the peer both make the socket
    // readable, so a result of 0 rules out either.
    return poll(&p, 1, 0) == 0;
}

// The head time-out the crowd test gives the service, and the workers it allows.
constexpr int SHORT_HEAD_TIMEOUT_MS = 300;
constexpr int FEW_WORKERS = 2;
constexpr int SLOW_CLIENTS = 50;

// The base fixture still starts its own service with default options, so two run on the same
// catalogue. The inherited get() asks that first one; tests of the guarded service must use
// guarded.port and guarded.base, and call start_guarded() first.
struct guarded_fixture : vendor_fixture {
    vendor_service guarded;  // with few workers, and a short head time-out where asked
    void start_guarded(int head_timeout_ms = HEAD_TIMEOUT_MS) {
        ASSERT_EQ(1, guarded.start(catalogue.path,
                                   {"--workers", std::to_string(FEW_WORKERS), "--head-timeout-ms",
                                    std::to_string(head_timeout_ms)}));
    }
    // Proves the guarded service still serves others, and is called both while awkward clients are
    // connected and after they have been cut off.
    void expect_answered() {
        int status = 0;
        std::string body;
        ASSERT_EQ(1, raw_get(guarded.port, "/startup", &status, &body));
        EXPECT_EQ(200, status);
        EXPECT_EQ("0^1627207,20509^hello " + guarded.base, body);
    }
};

TEST_F(guarded_fixture, a_request_line_without_end_is_cut_off_at_the_head_limit) {
    start_guarded();
    connection_set endless;
    // Opens three connections against two workers. Each sends 5 + 4096 = 4101 bytes with no line
    // end, about half the head limit, so the server has no reason yet to answer.
    for (int i = 0; i < FEW_WORKERS + 1; i++) {
        endless.fds.push_back(connect_to(guarded.port));
        ASSERT_TRUE(send_text(endless.fds.back(), "GET /" + std::string(HEAD_MAX_BYTES / 2, 'a')));
    }
    // More unfinished heads than workers, and others are answered all the same.
    expect_answered();
    for (int fd : endless.fds) {
        EXPECT_TRUE(still_waiting(fd));
        // Brings each request line to the limit exactly: 5 + 4096 + 4091 = 8192 bytes, still
        // without a line end.
        ASSERT_TRUE(send_text(fd, std::string(HEAD_MAX_BYTES - 5 - HEAD_MAX_BYTES / 2, 'a')));
        // Calling rfind with position 0 tests only the start of the text, so this is a starts-with
        // check that doesn't scan the whole reply.
        EXPECT_EQ(0u, read_to_close(fd).rfind("HTTP/1.1 414 ", 0));
    }
    // A head of many lines is held to the same size.
    connection_set lines;
    lines.fds.push_back(connect_to(guarded.port));
    std::string head = "GET /startup HTTP/1.1\r\n";
    while (head.size() + 8 <= HEAD_MAX_BYTES) head += "X-A: 1\r\n";
    // The request line takes 23 bytes and 1021 header lines of 8 bytes bring the head to 8191, so
    // one filler byte reaches 8192. As the request line is complete this time, the answer is 431
    // and not 414.
    ASSERT_TRUE(send_text(lines.fds[0], head + std::string(HEAD_MAX_BYTES - head.size(), 'a')));
    EXPECT_EQ(0u, read_to_close(lines.fds[0]).rfind("HTTP/1.1 431 ", 0));
    expect_answered();
    // The sizes above are computed from the constant and would follow any change to it. These two
    // checks pin the actual values.
    EXPECT_EQ(HEAD_MAX_BYTES, 8192u);
    EXPECT_EQ(HEAD_TIMEOUT_MS, 10000);
}

TEST_F(guarded_fixture, a_request_with_a_body_is_refused_before_the_body_is_sent) {
    start_guarded();
    // The method is judged first: POST and PUT get 405, with or without a declared length. A GET
    // that announces a body gets 413, whether by length or by chunked encoding, and also when the
    // header name is in lower case with a space before its colon.
    const struct {
        const char* head;
        const char* answer;
    } cases[] = {
        {"POST /startup HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n",
         "HTTP/1.1 405 "},
        {"PUT /startup HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 "},
        {"GET /startup HTTP/1.1\r\nHost: x\r\ncontent-length : 1073741824\r\n\r\n",
         "HTTP/1.1 413 "},
        {"GET /startup HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 413 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        connection_set client;
        client.fds.push_back(connect_to(guarded.port));
        // Only the head is sent, so the expected refusal can't depend on the server having read
        // any body.
        ASSERT_TRUE(send_text(client.fds[0], c.head));
        const std::string reply = read_to_close(client.fds[0]);
        EXPECT_EQ(0u, reply.rfind(c.answer, 0)) << reply;
    }
    // A zero length is no body.
    connection_set client;
    client.fds.push_back(connect_to(guarded.port));
    // Connection: close lets read_to_close() end as soon as the answer is complete, instead of
    // waiting out its time-out on a kept-alive connection.
    ASSERT_TRUE(send_text(
        client.fds[0], "GET /startup HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(0u, read_to_close(client.fds[0]).rfind("HTTP/1.1 200 ", 0));
}

TEST_F(guarded_fixture, a_crowd_of_slow_clients_does_not_hold_up_the_others) {
    start_guarded(SHORT_HEAD_TIMEOUT_MS);
    connection_set slow;
    for (int i = 0; i < SLOW_CLIENTS; i++) {
        slow.fds.push_back(connect_to(guarded.port));
        // The blank line that ends a head is left out, so the server has to keep waiting for more.
        ASSERT_TRUE(send_text(slow.fds.back(), "GET /startup HTTP/1.1\r\nX-Slow: 1\r\n"));
    }
    // Answered while every slow head is still waiting, so not after their time-outs.
    expect_answered();
    int waiting = 0;
    // Holds only while the first connections are younger than the 300 ms head time-out, so opening
    // all 50 and getting the answer above must fit within it.
    for (int fd : slow.fds) waiting += still_waiting(fd) ? 1 : 0;
    EXPECT_EQ(SLOW_CLIENTS, waiting);
    // Each slow client is then cut off at the head time-out.
    for (int fd : slow.fds) EXPECT_EQ(0u, read_to_close(fd).rfind("HTTP/1.1 408 ", 0));
    expect_answered();
}

TEST(vendor_options, delay_holds_every_answer) {
    temp_dir catalogue;
    catalogue.write("startup.txt", "0^^");
    vendor_service service;
    ASSERT_EQ(1, service.start(catalogue.path, {"--delay-ms", std::to_string(DELAY_MS)}));
    // One path that exists and one that doesn't, as the delay must cover error answers too. The
    // status isn't checked.
    for (const char* path : {"/startup", "/missing.png"}) {
        int status = 0;
        std::string body;
        auto start = steady_clock::now();
        ASSERT_EQ(1, raw_get(service.port, path, &status, &body)) << path;
        EXPECT_GE(steady_clock::now() - start, milliseconds(DELAY_MS)) << path;
    }
}

TEST(vendor_options, command_line_numbers_are_read_strictly) {
    temp_dir catalogue;
    // Both ends of the accepted range. The catalogue is empty here, which must not keep the
    // service from starting.
    for (const char* good : {"0", "60000"}) {
        vendor_service service;
        EXPECT_EQ(1, service.start(catalogue.path, {"--delay-ms", good})) << good;
    }
    // Covers values just past a limit (60001, 65536, 1025), a zero where at least one is needed,
    // signs, an exponent, a trailing space, an empty value and an option with no value at all.
    const std::vector<std::string> bad[] = {
        {"--delay-ms", "60001"},
        {"--delay-ms", "-1"},
        {"--delay-ms", "+5"},
        {"--delay-ms", ""},
        {"--delay-ms", "1e3"},
        {"--delay-ms", "5 "},
        {"--delay-ms"},
        {"--port", ""},
        {"--port", "65536"},
        {"--workers", "0"},
        {"--head-timeout-ms", "0"},
        {"--workers", "1025"},
    };
    for (const std::vector<std::string>& options : bad) {
        vendor_service service;
        EXPECT_EQ(0, service.start(catalogue.path, options)) << options[0] << " " << options.back();
    }
}

TEST(vendor_demo_catalogue, serves_its_pages_and_lets_the_program_run) {
    vendor_service service;
    ASSERT_EQ(1, service.start(demo_catalogue()));
    int status = 0;
    std::string body;
    ASSERT_EQ(1, raw_get(service.port, "/startup", &status, &body));
    EXPECT_EQ(0, body.compare(0, 2, "0^"));
    for (const char* page :
         {"/index.html", "/help/index.html", "/help/unpack.html", "/download.html"}) {
        ASSERT_EQ(1, raw_get(service.port, page, &status, &body)) << page;
        EXPECT_EQ(200, status) << page;
        EXPECT_EQ(std::string::npos, body.find("{{base}}")) << page;
    }
}

// The record a page gives, as the loader maps it; 0 when there is none.
int page_item(const std::vector<std::string>& texts, item_record* out, page_record* record) {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    if (page_record_from_texts(views, record) != 1) return 0;
    json_document document = decode_item_reply(record->json.data(), record->json.size());
    item_reply_class reply = classify_item_reply(document.get());
    return reply.kind == item_reply_kind::item && map_item_record(reply.item, out);
}

// The address a finding names after `label`, as a path of the service at `base`.
std::string named_path(const page_record& record, const std::string& label,
                       const std::string& base) {
    for (const page_finding& f : record.findings) {
        const size_t at = f.text.find(label + base);
        if (at != std::string::npos) return f.text.substr(at + label.size() + base.size());
    }
    return "";
}

TEST(vendor_demo_catalogue, item_pages_give_the_records_of_the_catalogue) {
    vendor_service service;
    ASSERT_EQ(1, service.start(demo_catalogue()));
    int forms[3] = {0, 0, 0};  // pages loaded by script calls, Tmall, Taobao
    for (int n = 101; n <= 126; n++) {
        const std::string id = "608112340" + std::to_string(n);
        SCOPED_TRACE(id);
        int status = 0;
        std::string page, answer;
        ASSERT_EQ(1, raw_get(service.port, "/item.htm?id=" + id, &status, &page));
        ASSERT_EQ(200, status);
        // The /item answer for the same id is the reference: the record rebuilt from the page must
        // agree with it field by field.
        ASSERT_EQ(1, raw_get(service.port, "/item?id=" + id, &status, &answer));
        item_record expected, got;
        json_document document = decode_item_reply(answer.data(), answer.size());
        ASSERT_EQ(1, map_item_record(classify_item_reply(document.get()).item, &expected));

        std::vector<std::string> texts = {page};
        page_record record;
        if (page.find("/h5/") != std::string::npos) {
            // The page's data and description come from its two calls to the service.
            EXPECT_EQ(0, page_item(texts, &got, &record)) << "the page alone carries no data";
            for (const char* call :
                 {"/h5/mtop.taobao.detail.getdetail/6.0/", "/h5/mtop.taobao.detail.getdesc/6.0/"}) {
                const std::string path = call + id + ".js?callback=x&t=1";
                ASSERT_EQ(1, raw_get(service.port, path, &status, &answer));
                ASSERT_EQ(200, status) << path;
                // The script answers join the page in the same list, so the second page_item()
                // call sees them together.
                texts.push_back(answer);
            }
            forms[0]++;
        } else {
            // The description is the script its descUrl names.
            ASSERT_EQ(1, page_item(texts, &got, &record)) << record.refusal;
            const std::string path = named_path(record, "描述地址 ", service.base);
            ASSERT_FALSE(path.empty()) << page_findings_line(record.findings);
            ASSERT_EQ(1, raw_get(service.port, path, &status, &answer));
            ASSERT_EQ(200, status) << path;
            texts.push_back(answer);
            forms[record.form == page_form::tmall_pc_page ? 1 : 2]++;
        }
        // Runs again on the complete set of texts and overwrites got and record, so the
        // comparisons below use the final result and not that of the page alone.
        ASSERT_EQ(1, page_item(texts, &got, &record)) << record.refusal;
        EXPECT_EQ(got.num_id, id);
        EXPECT_EQ(got.title, expected.title);
        EXPECT_EQ(got.cid, expected.cid);
        EXPECT_EQ(got.price, expected.price);  // not the promotion each page shows
        EXPECT_EQ(got.num, expected.num);      // nor the placeholder stock
        EXPECT_EQ(got.skuProps, expected.skuProps);
        EXPECT_EQ(got.picture, expected.picture);
        EXPECT_EQ(got.description, expected.description);
        // Taobao's PC page does not say where the item ships from.
        const bool taobao = record.form == page_form::taobao_pc_page;
        EXPECT_EQ(got.location_state, taobao ? std::string() : expected.location_state);
    }
    // The counts add up to the 26 ids, 9 + 9 + 8, and make sure that no page form drops out of the
    // test unnoticed.
    EXPECT_EQ(forms[0], 9);
    EXPECT_EQ(forms[1], 9);
    EXPECT_EQ(forms[2], 8);
}

TEST(vendor_demo_catalogue, item_pages_are_what_their_generator_writes) {
    // The shell's command -v gives a non-zero status when python3 isn't found, and the test is
    // then skipped rather than failed.
    if (system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    temp_dir out;
    const std::string source = BAOBEI_SOURCE_DIR;
    ASSERT_EQ(
        0,
        system(
            ("python3 '" + source + "/demo/make_item_pages.py' --out '" + out.path + "'").c_str()));
    // The generator writes to a temporary folder, so the demo catalogue is only read. diff -r also
    // reports files present on one side alone, and the && chain fails if any of the three folders
    // differs.
    const std::string compare = "diff -r '" + out.path + "/pages' '" + demo_catalogue() +
                                "/pages' && diff -r '" + out.path + "/www/h5' '" +
                                demo_catalogue() + "/www/h5' && diff -r '" + out.path +
                                "/www/desc' '" + demo_catalogue() + "/www/desc'";
    EXPECT_EQ(0, system(compare.c_str())) << "run python3 demo/make_item_pages.py";
}

}  // namespace
