// How a downloaded picture is stored: the export's store_image with the picture's address (its
// path from the input), the picture's body and the way a server on 127.0.0.1 sends it to each
// request (whole, chunked, declared longer than it is, cut, redirected, refused, dropped) from
// the input. Whatever comes, nothing is written outside the export's folders, the only file left
// is the picture's own name there, a stored picture holds exactly the body, and a body that did
// not arrive whole leaves no file reported as good (a picture stored earlier stays as it was).
// Parts: address path, body, control bytes (flags, then one reply kind per request).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/export_control.h"
#include "export/export_job.h"
#include "export/export_session.h"
#include "export/picture_store.h"
#include "net/socket_pool.h"
#include "net/tcp_connect.h"
#include "support.h"
#include "util/containers.h"

namespace fs = std::filesystem;

namespace {

// Largest body served: well under the size limit, so that no picture is normalised.
constexpr size_t FUZZ_BODY_MAX = 16384;
constexpr size_t FUZZ_PATH_MAX = 512;
constexpr int FUZZ_CONNECT_MS = 2000;
constexpr int FUZZ_IO_MS = 2000;
constexpr int FUZZ_DEADLINE_MS = 4000;
constexpr const char* OLD_PICTURE = "an earlier picture";

// Control flags (the first control byte).
constexpr unsigned FLAG_DESCRIPTION = 1;  // a description picture, else a main one
constexpr unsigned FLAG_OLD_FILE = 2;     // a picture of that name is there already
constexpr unsigned FLAG_SLASHES = 4;      // the address begins with "//"
constexpr unsigned FLAG_JPEG = 8;         // the body begins with a JPEG signature
constexpr unsigned FLAG_FULL_SIZE = 16;   // main pictures fetched without their size suffix

// How a reply is sent: the low three bits of its control byte; the rest is its argument.
enum reply_kind : unsigned {
    REPLY_WHOLE = 0,       // Content-Length, the body, the connection kept
    REPLY_SHORT = 1,       // Content-Length beyond the body, then closed
    REPLY_CHUNKED = 2,     // chunks of (argument + 1) bytes, the last chunk, kept
    REPLY_UNFRAMED = 3,    // no length, closed after the body
    REPLY_REDIRECT = 4,    // 302 to another path of this server
    REPLY_STATUS = 5,      // 404 or 500, closed
    REPLY_CHUNKS_CUT = 6,  // chunks cut off after (argument) bytes, closed
    REPLY_DROP = 7,        // closed without a reply
};

// The server: answers each request with the reply its control byte names.
class picture_server {
  public:
    picture_server() {
        listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            listen(listen_fd_, 64) != 0 || pipe(wake_) != 0)
            fuzz_fail("the server listens", __FILE__, __LINE__);
        port_ = ntohs(address.sin_port);
        std::thread([this] { loop(); }).detach();
    }
    int port() const { return port_; }

    // The replies of the next input; requests served so far are forgotten.
    void script(std::string body, std::string kinds) {
        std::lock_guard<std::mutex> hold(lock_);
        body_ = std::move(body);
        kinds_ = std::move(kinds);
        served_ = 0;
    }
    // Closes every connection, as a server that restarts between inputs, and waits for it.
    void close_all() {
        std::unique_lock<std::mutex> hold(lock_);
        const long asked = ++close_asked_;
        (void)!write(wake_[1], "x", 1);
        done_.wait(hold, [&] { return close_done_ >= asked; });
    }

  private:
    struct connection {
        int fd;
        std::string request;
    };

    void loop() {
        std::vector<connection> open;
        for (;;) {
            std::vector<pollfd> polled = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const connection& c : open) polled.push_back({c.fd, POLLIN, 0});
            if (poll(polled.data(), polled.size(), -1) < 0) continue;
            if (polled[1].revents) {
                char drained[16];
                (void)!read(wake_[0], drained, sizeof drained);
                for (const connection& c : open) close(c.fd);
                open.clear();
                std::lock_guard<std::mutex> hold(lock_);
                close_done_ = close_asked_;
                done_.notify_all();
                continue;
            }
            std::vector<connection> kept;
            for (size_t i = 0; i < open.size(); ++i) {
                if (!polled[i + 2].revents || serve(&open[i])) {
                    kept.push_back(open[i]);
                } else {
                    close(open[i].fd);
                }
            }
            open.swap(kept);
            if (polled[0].revents) {
                const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) open.push_back({fd, ""});
            }
        }
    }

    // Reads what came; answers a whole request head. False: the connection ends.
    bool serve(connection* c) {
        char bytes[4096];
        const ssize_t got = recv(c->fd, bytes, sizeof bytes, 0);
        if (got <= 0) return false;
        c->request.append(bytes, static_cast<size_t>(got));
        size_t end;
        while ((end = c->request.find("\r\n\r\n")) != std::string::npos) {
            c->request.erase(0, end + 4);
            if (!answer(c->fd)) return false;
        }
        return true;
    }

    bool answer(int fd) {
        std::string body;
        unsigned kind;
        {
            std::lock_guard<std::mutex> hold(lock_);
            body = body_;
            kind = kinds_.empty()
                       ? REPLY_WHOLE
                       : static_cast<unsigned char>(kinds_[std::min(served_, kinds_.size() - 1)]);
            ++served_;
        }
        const unsigned arg = kind >> 3;
        std::string reply;
        bool keep = true;
        switch (kind & 7) {
            case REPLY_WHOLE:
                reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
                break;
            case REPLY_SHORT:
                reply =
                    "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + arg + 1) +
                    "\r\n\r\n" + body;
                keep = false;
                break;
            case REPLY_CHUNKED:
            case REPLY_CHUNKS_CUT: {
                reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
                const bool cut = (kind & 7) == REPLY_CHUNKS_CUT;
                const size_t piece = cut ? 7 : arg + 1;
                for (size_t at = 0; at < body.size(); at += piece) {
                    const std::string chunk = body.substr(at, piece);
                    char size[32];
                    snprintf(size, sizeof size, "%zx\r\n", chunk.size());
                    reply += size + chunk + "\r\n";
                }
                reply += "0\r\n\r\n";
                if (cut) reply.resize(std::min(reply.size(), reply.find("\r\n\r\n") + 4 + arg));
                keep = !cut;
                break;
            }
            case REPLY_UNFRAMED:
                reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
                keep = false;
                break;
            case REPLY_REDIRECT:
                reply =
                    "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port_) +
                    "/moved/" + std::to_string(arg) + ".jpg\r\nContent-Length: 0\r\n\r\n";
                break;
            case REPLY_STATUS:
                reply = (arg & 1) ? "HTTP/1.1 404 Not Found\r\n\r\n"
                                  : "HTTP/1.1 500 Internal Server Error\r\n\r\n";
                keep = false;
                break;
            case REPLY_DROP:
                return false;
        }
        for (size_t sent = 0; sent < reply.size();) {
            const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return keep;
    }

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::mutex lock_;
    std::condition_variable done_;
    std::string body_, kinds_;
    size_t served_ = 0;
    long close_asked_ = 0, close_done_ = 0;
};

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Every file under `root`, by path.
std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory()) found.push_back(entry.path());
    return found;
}

bool is_stored_name(const std::string& name, bool description) {
    const size_t dot = name.find('.');
    if (dot != 32) return false;
    for (size_t i = 0; i < dot; ++i)
        if (!isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f'))
            return false;
    const std::string extension = name.substr(dot + 1);
    if (!description) return extension == "tbi";
    for (const char* known : {"jpg", "jpeg", "png", "gif", "bmp"})
        if (extension == known) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static picture_server* server = [] {
        fuzz_user();
        socket_pool_init();
        tcp_set_timeouts(FUZZ_CONNECT_MS, FUZZ_IO_MS);
        image_set_deadline(FUZZ_DEADLINE_MS);
        return new picture_server;
    }();
    static const fs::path scratch = fuzz_scratch_dir();
    static const fs::path root = scratch / "export";
    static const fs::path package_dir = root / "package";
    fs::create_directories(package_dir / "desc");

    std::vector<std::string> parts = fuzz_parts(data, size, 3);
    const std::string path = fuzz_text(parts[0]).substr(0, FUZZ_PATH_MAX);
    const std::string control = parts[2];
    const unsigned flags = control.empty() ? 0 : static_cast<unsigned char>(control[0]);
    std::string body = parts[1].substr(0, FUZZ_BODY_MAX);
    if (flags & FLAG_JPEG) body.insert(0, "\xFF\xD8");
    const bool description = flags & FLAG_DESCRIPTION;
    const std::string address = std::string((flags & FLAG_SLASHES) ? "//" : "http://") +
                                "127.0.0.1:" + std::to_string(server->port()) + "/" + path;
    server->script(body, control.size() > 1 ? control.substr(1) : std::string());

    export_control control_state;
    (void)control_state.start();
    export_job job;
    job.options.full_size_pictures = flags & FLAG_FULL_SIZE;
    job.entries.resize(1);
    fuzz_ports& user = fuzz_user();
    export_session run(job, &control_state, {&user, &user, &user, &user});
    run.package_dir = package_dir.string();
    run.desc_dir = (package_dir / "desc").string();
    run.seller_desc_dir = "C:\\desc";
    run.entries.emplace_back(export_entry{});
    export_tables_new(run);

    const image_kind kind = description ? image_kind::description : image_kind::main;
    const image_work named = image_work_for(run, kind, address.c_str());
    const fs::path target = named.file;
    FUZZ_CHECK(target.parent_path() == (description ? package_dir / "desc" : package_dir));
    FUZZ_CHECK(is_stored_name(named.name, description));
    FUZZ_CHECK(target.filename() == named.name);
    const bool had_old = flags & FLAG_OLD_FILE;
    if (had_old) std::ofstream(target, std::ios::binary) << OLD_PICTURE;

    const int boxes = fuzz_user().boxes;
    const int result = store_image(run, kind, address.c_str());
    const char* remembered = static_cast<const char*>(
        hash_map_get(description ? run.desc_image_paths : run.image_names, address.c_str()));

    // The export's folders hold the picture's own file at most; nothing else was written there
    // or beside them.
    for (const fs::path& file : files_under(scratch)) FUZZ_CHECK(file == target);
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(fuzz_user().boxes == boxes);  // no fatal result in a folder that can be written
    FUZZ_CHECK(remembered != nullptr);
    if (result == 1) {
        FUZZ_CHECK(contents(target) == body);
        FUZZ_CHECK(body.size() >= 2);
        FUZZ_CHECK(std::string(remembered) ==
                   (description ? run.seller_desc_dir + "\\" + named.name : named.digest));
    } else {
        FUZZ_CHECK(*remembered == '\0');
        FUZZ_CHECK(fs::exists(target) == had_old);
        if (had_old) FUZZ_CHECK(contents(target) == OLD_PICTURE);
    }

    fs::remove(target);
    export_tables_free(run);
    server->close_all();
    return 0;
}
