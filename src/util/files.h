// File-system helpers. Paths are UTF-8 bytes with "/" separators on this platform.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// 1 when the file can be opened for reading.
int file_exists(const char* path);
int is_directory(const char* path);
// Size in bytes, -1 when the file cannot be opened.
long file_size(const char* path);
// The user's desktop folder (XDG_DESKTOP_DIR, else $HOME/Desktop), not created.
void desktop_path(char* out, size_t size);
// Pointer to the text after the last "/", or the whole path.
const char* last_path_component(const char* path);

// Creates a new file "<path><tag><pid>-<n>" beside `path` for writing (exclusively, trying the
// next n while a name is taken), so that a file can be written whole before it replaces `path`.
// The descriptor, with the name in *name (the last one tried on failure); -1 with errno set, EEXIST
// when no free name was found.
int create_beside(const std::string& path, const char* tag, unsigned mode, std::string* name);
// A name "<path><tag><pid>-<n>" beside `path` that no other call in any running program gives, for
// a file written whole under it before it takes `path`'s place. Not created.
std::string name_beside(const std::string& path, const char* tag);

// Puts a file written whole beside `path` (under name_beside or by create_beside) in its place: it
// is renamed over `path`. When that fails (a folder holds the name) the file beside is deleted.
// 1 in place, 0 not (errno set).
[[nodiscard]] int put_in_place(const std::string& part, const std::string& path);

// The steps of replacing a file whole, in the order they are taken.
enum class replace_step { create, write, sync, rename, sync_folder };

// The system calls of a replacement. Tests put their own in place (set_replace_steps) to record
// the calls or to fail one; the default makes the calls as they are.
struct replace_steps {
    virtual ~replace_steps() = default;
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int sync(int fd);
    virtual int rename(const char* from, const char* to);
    // Makes the names in the folder (a rename into it) durable.
    virtual int sync_folder(const char* folder);
};
// Puts `steps` in force for every replacement (null: the default); returns the previous one.
replace_steps* set_replace_steps(replace_steps* steps);

// Where the content of a replacement goes; buffered, written through the steps in force.
class replace_output {
  public:
    explicit replace_output(int fd) : fd_(fd) {}
    // False once a write has failed (errno set); later calls write nothing.
    bool put(const void* data, size_t size);
    bool flush();

  private:
    int fd_;
    bool failed_ = false;
    std::string buffer_;
};

struct replace_result {
    bool replaced = false;
    replace_step failed_at = replace_step::create;
    bool content_refused = false;  // `content` returned false without a failed write
    std::string message;           // "cannot ... NAME: reason" (UTF-8) on failure
};

// Replaces the file at `path` whole: `content` writes the new bytes into a file created beside it
// ("<path><tag><pid>-<n>", `mode` less the umask, exactly `mode` when `exact_mode`), which is
// flushed to the disk, renamed over `path`, and the folder synced. Until the rename a failure of
// any step leaves `path` as it was; after it, `path` holds the whole new content. The temporary
// is gone whatever happens. `content` returns false to give up.
replace_result replace_file_whole(const std::string& path, const char* tag, unsigned mode,
                                  bool exact_mode,
                                  const std::function<bool(replace_output&)>& content);

// The real path of `path` (links resolved, absolute), or "" when it has none.
std::string real_path(const std::string& path);
// Whether the real path `file` lies inside the real path `folder` (below it, not it).
bool real_path_inside(const std::string& file, const std::string& folder);
// Whether `file` (UTF-8), its links resolved, lies inside `folder` (links resolved too).
bool file_inside_folder(const std::string& file, const std::string& folder);
