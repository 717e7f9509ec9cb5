// A library opened by its file name for the rest of the process, and its calls found by name:
// what the programs open on first use instead of linking (the image and TLS libraries).
#pragma once

#include <string>

// The library's handle, never closed (its threads and state live as long as the process); null
// with the loader's reason in `why`.
void* open_shared_library(const char* file, std::string* why);

// The address of the call `name` in the library `handle` opened from `file`; null with
// "FILE has no NAME" in `why`.
void* shared_library_call(void* handle, const char* file, const char* name, std::string* why);
