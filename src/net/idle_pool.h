// The idle kept-alive connections behind both pools, by "host:port", reused newest first. The
// pool owns what it holds: a connection over its bounds, and every one left when the pool goes,
// is closed by it. Thread-safe; the lock covers only the pool's own lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Idle connections kept per host:port and in all, as curl bounds its connection cache. The
// export opens up to 32 connections to one picture host at once and puts each back.
inline constexpr size_t POOL_IDLE_PER_KEY = 32;
inline constexpr size_t POOL_IDLE_TOTAL = 64;

// The key text "host:port".
std::string pool_key(const char* host, int port);

// `Connection` is a value (a socket number, a pointer to a TLS connection); `close_it` releases
// one, `alive` says whether the server has left an idle one open.
template <class Connection>
class idle_pool {
  public:
    using closer = void (*)(Connection);
    using checker = bool (*)(const Connection&);

    idle_pool(closer close_it, checker alive) : close_(close_it), alive_(alive) {}
    ~idle_pool() {
        for (auto& [key, list] : idle_)
            for (const entry& e : list) close_(e.connection);
    }
    idle_pool(const idle_pool&) = delete;
    idle_pool& operator=(const idle_pool&) = delete;

    // The newest idle connection of `key` the server has not closed (those it closed are
    // dropped here, outside the lock); false when there is none.
    bool take(const std::string& key, Connection* out) {
        Connection found;
        while (take_newest(key, &found)) {
            if (alive_(found)) {
                *out = found;
                return true;
            }
            close_(found);
        }
        return false;
    }

    // Keeps `connection` for `key`; over a bound, the oldest idle one of the key (or of all)
    // is closed to make room.
    void give(const std::string& key, Connection connection) {
        Connection dropped{};
        bool drop = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            std::vector<entry>& list = idle_[key];
            list.push_back({connection, ++age_});
            ++total_;
            if (list.size() > POOL_IDLE_PER_KEY) {
                drop = remove_oldest(list, &dropped);
            } else if (total_ > POOL_IDLE_TOTAL) {
                drop = remove_oldest_of_all(&dropped);
            }
        }
        if (drop) close_(dropped);
    }

    // Idle connections held (tests).
    size_t size() const {
        std::lock_guard<std::mutex> hold(lock_);
        return total_;
    }

  private:
    struct entry {
        Connection connection;
        uint64_t given;  // when it was given back, in gives of this pool
    };

    bool take_newest(const std::string& key, Connection* out) {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = idle_.find(key);
        if (found == idle_.end() || found->second.empty()) return false;
        *out = found->second.back().connection;
        found->second.pop_back();
        --total_;
        return true;
    }
    // The lists are kept in the order given, so the oldest of a list is its first.
    bool remove_oldest(std::vector<entry>& list, Connection* out) {
        if (list.empty()) return false;
        *out = list.front().connection;
        list.erase(list.begin());
        --total_;
        return true;
    }
    bool remove_oldest_of_all(Connection* out) {
        std::vector<entry>* oldest = nullptr;
        for (auto& [key, list] : idle_)
            if (!list.empty() && (!oldest || list.front().given < oldest->front().given))
                oldest = &list;
        return oldest && remove_oldest(*oldest, out);
    }

    closer close_;
    checker alive_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::vector<entry>> idle_;
    size_t total_ = 0;
    uint64_t age_ = 0;
};
