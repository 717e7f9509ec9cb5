// The paths a package item names are outside data: a package must not make the program read
// or write anything outside its own folder.
#pragma once

#include <string>

#include "package/package_item.h"

// Why the item's pictures cannot be taken safely (UTF-8), or "": a picture NAME with a ".." part
// or an absolute one, a description path with a ".." part or a Linux absolute path outside
// `folder`, or a file of the folder that is a symbolic link out of it (as the reader found).
// Windows paths (drive letters) are only ever looked up by their last part inside the folder.
std::string unsafe_package_paths(const package_item& item, const std::string& folder);
