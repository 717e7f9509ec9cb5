/*
 * Lets a second start of the program signal the first through a local stream socket. The first
 * listens, accepts callers without blocking and polls each one until the whole call has arrived;
 * it then hangs up. The second connects, sends the call and takes that hang-up as its receipt.
 * Both sides derive the path from the data folder, so they must pass the same spelling of it.
 */
#include "app/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/digest.h"

namespace {

constexpr const char* SOCKET_FILE = "baobei-copy.socket";
constexpr int LISTEN_BACKLOG = 4;

bool fill_address(const std::string& path, sockaddr_un* address) {
    *address = {};
    address->sun_family = AF_UNIX;
    // The path must leave one byte for its terminating NUL; a longer one is refused, as cutting it
    // would address another file.
    if (path.size() >= sizeof address->sun_path) return false;
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits up to `timeout_ms` for `events` on `fd`; whether they came.
bool wait_for(int fd, short events, int timeout_ms) {
    pollfd watched{fd, events, 0};
    int got;
    // A signal restarts the wait with the full timeout, so the total can exceed timeout_ms.
    do got = poll(&watched, 1, timeout_ms);
    while (got < 0 && errno == EINTR);
    return got > 0;
}

}  // namespace

std::string instance_socket_name(const std::string& data_dir) {
    const std::string in_folder = data_dir + "/" + SOCKET_FILE;
    if (in_folder.size() < sizeof(sockaddr_un::sun_path)) return in_folder;
    char digest[MD5_HEX_SIZE];
    (void)md5_hex(data_dir.data(), data_dir.size(), digest);
    // A relative TMPDIR is passed over: it would resolve against each program's own current
    // folder, and the two could miss each other.
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/baobei-copy-" + digest + ".socket";
}

int instance_socket_listen(const std::string& path) {
    sockaddr_un address;
    if (!fill_address(path, &address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Only a socket is replaced: whatever else stands at the path stays, and the bind fails.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    // bind creates the socket file with permissions cut by the umask, so 0077 leaves it to the
    // owner. The umask belongs to the whole process and is put back at once.
    const mode_t previous = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    if (!bound || listen(fd, LISTEN_BACKLOG) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int instance_socket_accept(int listening) {
    // Linux does not pass the listener's flags on to the accepted descriptor, so they are set
    // again here.
    return accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

int instance_socket_heard(int caller) {
    char heard[16];
    const size_t want = strlen(INSTANCE_CALL);
    // Peeking leaves the bytes queued, so a call arriving in parts is compared from its start each
    // time: "rai" gives 0, and once "raise\n" is complete the result is 1.
    const ssize_t got = recv(caller, heard, sizeof heard, MSG_PEEK);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (got == 0) return -1;
    if (static_cast<size_t>(got) < want) return memcmp(heard, INSTANCE_CALL, got) == 0 ? 0 : -1;
    if (memcmp(heard, INSTANCE_CALL, want) != 0) return -1;
    // Taken off the socket: closed with unread bytes, it would reset the caller's end instead
    // of hanging up.
    return recv(caller, heard, want, 0) == static_cast<ssize_t>(want) ? 1 : -1;
}

bool instance_socket_call(const std::string& path, int timeout_ms) {
    sockaddr_un address;
    if (!fill_address(path, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool called = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        (errno == EINPROGRESS && wait_for(fd, POLLOUT, timeout_ms))) {
        const size_t length = strlen(INSTANCE_CALL);
        // The first program hangs up once it has taken the call.
        char rest;
        // recv returning 0 means the other end closed in order, which is the receipt; a byte sent
        // back or a reset counts as not called.
        called = send(fd, INSTANCE_CALL, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length) &&
                 wait_for(fd, POLLIN, timeout_ms) && recv(fd, &rest, 1, 0) == 0;
    }
    close(fd);
    return called;
}
