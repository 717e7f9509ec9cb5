/*
 * Loads the image library on the first request and hands out a table of its functions. The file is
 * opened, each call is looked up by name, and the library is started only once the whole table is
 * filled. The outcome is kept for the process, so a failed opening is not tried again.
 */
#include "picture/image_library.h"

#include <mutex>

#include "util/shared_library.h"

namespace {

struct opened_library {
    image_library_calls calls;
    bool usable = false;
    std::string why;
};

// Resolves every call; the first one missing is the reason.
bool resolve_calls(void* handle, image_library_calls* calls, std::string* why) {
// The type comes from the library's header through decltype, which does not make the program link
// the function.
#define IMAGE_LIBRARY_RESOLVE(name)                                     \
    calls->name = reinterpret_cast<decltype(&::name)>(                  \
        shared_library_call(handle, image_library_file(), #name, why)); \
    if (!calls->name) return false;
    IMAGE_LIBRARY_CALLS(IMAGE_LIBRARY_RESOLVE)
#undef IMAGE_LIBRARY_RESOLVE
    return true;
}

opened_library open_library() {
    opened_library opened;
    void* handle = open_shared_library(image_library_file(), &opened.why);
    if (!handle) return opened;
    if (!resolve_calls(handle, &opened.calls, &opened.why)) return opened;
    // A program that links the library itself (the tests) may have started it already.
    if (opened.calls.IsMagickWandInstantiated() != MagickTrue) opened.calls.MagickWandGenesis();
    opened.usable = true;
    return opened;
}

}  // namespace

const char* image_library_file() {
    return BAOBEI_IMAGE_LIBRARY_SONAME;
}

const image_library_calls* image_library(std::string* why) {
    static std::once_flag once;
    static opened_library opened;
    // Threads arriving during the opening wait here until it has finished.
    std::call_once(once, [] { opened = open_library(); });
    if (why) *why = opened.why;
    return opened.usable ? &opened.calls : nullptr;
}
