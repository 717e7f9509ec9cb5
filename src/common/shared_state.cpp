/*
 * Holds the process-wide program folder, "." until set, and the property filter list.
 */
#include "common/shared_state.h"

#include <string>

ptr_array* property_filter_list = nullptr;

namespace {
std::string g_app_dir = ".";
}  // namespace

const char* app_dir() {
    return g_app_dir.c_str();
}
void set_app_dir(const char* dir) {
    g_app_dir = dir ? dir : ".";
}
