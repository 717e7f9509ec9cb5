// File-system helpers. Paths are UTF-8 bytes with "/" separators on this platform.
#pragma once

#include <cstddef>

// 1 when the file can be opened for reading.
int file_exists(const char* path);
int is_directory(const char* path);
// Size in bytes, -1 when the file cannot be opened.
long file_size(const char* path);
// The user's desktop folder (XDG_DESKTOP_DIR, else $HOME/Desktop), not created.
void desktop_path(char* out, size_t size);
// Pointer to the text after the last "/", or the whole path.
const char* last_path_component(const char* path);
