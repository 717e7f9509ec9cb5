// The local socket on which a second start of the desktop program asks the first, the holder of
// the data folder's lock (app/instance_lock.h), to come forward. Plain POSIX: the window side
// only watches the descriptors (ui/instance_channel.h).
#pragma once

#include <string>

// What the second program says: come forward.
inline constexpr const char* INSTANCE_CALL = "raise\n";
// Longest time the second program waits for the first to take its call.
inline constexpr int INSTANCE_CALL_TIMEOUT_MS = 2000;

// The socket's path for `data_dir`: in the folder when it is short enough for a local socket,
// else in the temporary folder ($TMPDIR, else /tmp) named by the folder's digest.
std::string instance_socket_name(const std::string& data_dir);

// Listens on `path` (a socket left there by a program that died is replaced: the caller holds
// the lock), readable and writable by this user only, without blocking. The descriptor, or -1.
int instance_socket_listen(const std::string& path);
// The next caller waiting on `listening`, without blocking; -1 when none.
int instance_socket_accept(int listening);
// Whether `caller` (accepted) has said the call; reads what it sent, without blocking. 1 called,
// 0 not yet, -1 it hung up or sent something else.
int instance_socket_heard(int caller);

// The second program's call on `path`: true when the first took it within `timeout_ms`.
bool instance_socket_call(const std::string& path, int timeout_ms = INSTANCE_CALL_TIMEOUT_MS);
