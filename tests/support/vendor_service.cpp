#include "support/vendor_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/bounded_wait.h"

namespace {

constexpr int START_TIMEOUT_MS = 10000;
constexpr int STOP_TIMEOUT_MS = 10000;

// Reads one line from `fd` within the time-out; empty on failure.
std::string read_line(int fd) {
    std::string line;
    char c;
    // A line that reaches 256 characters without a newline counts as a failure, as does output
    // that ends early; no partial line is returned.
    while (line.size() < 256) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, START_TIMEOUT_MS) <= 0) return std::string();
        if (read(fd, &c, 1) != 1) return std::string();
        if (c == '\n') return line;
        line += c;
    }
    return std::string();
}

}  // namespace

std::string vendor_program() {
    const char* dir = getenv("BAOBEI_BINARY_DIR");
    return std::string(dir ? dir : BAOBEI_BINARY_DIR) + "/service/baobei-vendor";
}

std::string demo_catalogue() {
    return std::string(BAOBEI_SOURCE_DIR) + "/demo/catalogue";
}

vendor_service::~vendor_service() {
    stop();
}

int vendor_service::start(const std::string& catalogue_dir,
                          const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) return 0;
    std::string program = vendor_program();
    // The array holds borrowed pointers, so `program`, `catalogue_dir` and `options` must stay
    // alive and unchanged until the exec. The null pointer added at the end is what execv stops
    // at.
    std::vector<const char*> argv = {program.c_str(), "--catalogue", catalogue_dir.c_str(),
                                     "--port", "0"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    // Taken before the fork for the child to compare with. If the test dies before the child's
    // prctl call, no death signal follows, but getppid() then differs and the child exits.
    const pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
        // The service dies with its test: a crashed test must not leave it holding the output
        // pipe of the test runner, which would then wait for it until its time-out.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test) _exit(1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), const_cast<char**>(argv.data()));
        _exit(127);
    }
    // With the parent's write end closed, a child that exits at once, such as with 127 after a
    // failed exec, ends the read instead of letting it run to the time-out.
    close(out[1]);
    if (pid < 0) {
        pid = -1;
        close(out[0]);
        return 0;
    }
    std::string line = read_line(out[0]);
    close(out[0]);
    const std::string prefix = "listening on ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        // Also reaps a child that has already exited, and sets pid back to -1.
        stop();
        return 0;
    }
    base = line.substr(prefix.size());
    port = atoi(base.substr(base.rfind(':') + 1).c_str());
    return port > 0 ? 1 : 0;
}

void vendor_service::stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    (void)wait_child(pid, "the reference service to end on SIGTERM", STOP_TIMEOUT_MS);
    pid = -1;
}

int raw_get(int port, const std::string& path, int* status, std::string* body, std::string* head) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 20000 ms becomes 20 s and 0 µs. The limit applies to each recv, not to the whole reply.
    timeval timeout{RAW_GET_TIMEOUT_MS / 1000, (RAW_GET_TIMEOUT_MS % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE
        // would end the test program.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n;
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
        }
    }
    close(fd);
    // Whatever arrived before a close or time-out is parsed. Without a complete head the outputs
    // stay untouched; "HTTP/1.1 404 Not Found" gives 404, the number after the first space.
    size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos || reply.compare(0, 5, "HTTP/") != 0) return 0;
    *status = atoi(reply.c_str() + reply.find(' ') + 1);
    if (head) *head = reply.substr(0, end);
    *body = reply.substr(end + 4);
    return 1;
}

std::string small_picture_bytes() {
    return std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);
}

std::string plain_item_json(const std::string& id, const std::string& title,
                            const std::string& image) {
    // An empty `image` leaves out the whole item_imgs key. With "a.gif" the url is
    // "{{base}}/img/a.gif", its placeholder left unfilled here. The id goes in as a bare number
    // and the title unescaped, so both must already be valid JSON.
    const std::string images =
        image.empty() ? ""
                      : R"(,"item_imgs":{"item_img":[{"url":"{{base}}/img/)" + image + R"("}]})";
    return R"({"item_get_response":{"item":{"num_iid":)" + id + R"(,"title":")" + title +
           R"(","cid":1,"location":{"state":"s","city":"c"},"price":"8.80","num":1,)"
           R"("valid_thru":7,"has_invoice":false,"has_warranty":false,"desc":"","props":"",)"
           R"("props_name":"","input_pids":"","input_str":"","property_alias":"")" +
           images + "}}}";
}
