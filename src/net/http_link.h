// One connection of the HTTP client, plain or TLS, and the request head both fetchers send.
#pragma once

#include <cstddef>

#include "net/ssl_connect.h"

struct http_link {
    int sock;             // plain socket; 0 when none or when `tls` is set
    ssl_connection* tls;  // TLS connection, null for plain
};

// Sends all bytes; -1 when the connection refused them.
long link_send(http_link* link, const char* data, size_t length);
// One read of at most `size` bytes: the count, 0 at the end of the stream, -1 on error or
// time-out.
long link_read(http_link* link, char* buffer, size_t size);
// Waits at most `ms` for something to read (TLS bytes already decrypted count). false: nothing
// came in time; true otherwise, errors included, which the read then reports.
bool link_wait_readable(http_link* link, int ms);
// Closes whatever the link holds and empties it.
void link_close(http_link* link);

// Writes the request head (GET, the fixed lines, Host, Connection, Cookie when given, the
// blank line) into out. `host_port` is the port shown in the Host line, 0 for none.
// Addresses come from vendors and pages: spaces and bytes above 0x7E in the path are
// percent-encoded; any other byte below 0x21 or 0x7F in the path or the host, or a control
// byte but TAB in the cookie, refuses the head (it would end the request line or a header and
// start one of the sender's choosing). The refused byte goes to *refused.
inline constexpr size_t HOST_LINE_SIZE = 64;
enum class request_head { ok, too_long, control_byte };
[[nodiscard]] request_head build_request_head(const char* path, const char* host, int host_port,
                                              int useKeepAlive, const char* cookie, char* out,
                                              size_t size, unsigned char* refused);
