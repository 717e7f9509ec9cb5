// A port on 127.0.0.1 where nothing listens: bound for as long as the object lives, so that no
// other program takes it, and never listening, so that every connect to it is refused at once.
// An image host that has gone away, without any wait.
#pragma once

#include <string>

struct closed_port {
    int fd = -1;
    int port = 0;  // 0 when no port could be bound

    closed_port();
    ~closed_port();
    closed_port(const closed_port&) = delete;
    closed_port& operator=(const closed_port&) = delete;

    // "http://127.0.0.1:PORT"
    std::string base() const;
};
