// The desktop program runs once per data folder: it holds a lock beside sql.db for its whole
// life, so that a second start on the same folder does not open the cache and the kept list on
// top of the first. The lock is the operating system's (flock), so a program that died left
// nothing to clear: its lock went with it. baobei-cli takes none and may run beside it.
#pragma once

#include <string>

// The lock file in the data folder.
inline constexpr const char* INSTANCE_LOCK_FILE = "baobei-copy.lock";

class instance_lock {
  public:
    instance_lock() = default;
    ~instance_lock();
    instance_lock(const instance_lock&) = delete;
    instance_lock& operator=(const instance_lock&) = delete;

    // Takes the lock of `data_dir`: 1 held now (until this object goes), 0 another living
    // program holds it, -1 the lock file could not be opened (the reason, UTF-8, in `error`).
    [[nodiscard]] int take(const std::string& data_dir, std::string* error);
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
