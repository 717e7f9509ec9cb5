/*
 * Wraps dlopen and dlsym: a failure returns null with the reason in *why, which success leaves
 * untouched.
 */
#include "util/shared_library.h"

#include <dlfcn.h>

void* open_shared_library(const char* file, std::string* why) {
    // RTLD_NOW makes an unresolved function fail the load here, not at its first call.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        *why = error ? error : file;
    }
    return handle;
}

void* shared_library_call(void* handle, const char* file, const char* name, std::string* why) {
    void* call = dlsym(handle, name);
    if (!call) *why = std::string(file) + " has no " + name;
    return call;
}
