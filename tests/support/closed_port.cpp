/*
 * Binds a loopback socket without ever calling listen, and keeps the descriptor open until
 * destruction so that the port number stays reserved.
 */
#include "support/closed_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

closed_port::closed_port() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, which lets the kernel pick a free one; getsockname then
    // reads back which.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port = ntohs(address.sin_port);
}

closed_port::~closed_port() {
    if (fd >= 0) close(fd);
}

std::string closed_port::base() const {
    return "http://127.0.0.1:" + std::to_string(port);
}
