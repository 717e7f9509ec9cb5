// File-system helpers. Paths are UTF-8 bytes with "/" separators on this platform.
#pragma once

#include <cstddef>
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
