// The paths the package writes into item descriptions. The seller tool is a Windows program;
// here it runs under Wine, which shows the Linux file system as drive Z:. A package folder that
// is copied to a Windows folder instead is named there by the setting PACKAGE_WINDOWS_FOLDER.
#pragma once

#include <string>

// The description folder as the seller tool will see it (UTF-8): "Z:" and the Linux folder
// with "\" separators, or `windows_folder` (trailing separators dropped, "/" read as "\"),
// "\", the package folder's name and "\desc" when `windows_folder` is not empty.
std::string seller_tool_desc_folder(const std::string& package_dir,
                                    const std::string& windows_folder);

// The refusal text (UTF-8) for a path the package cannot carry: its first character without a
// GBK form, named by its code point (or its byte, when it is no UTF-8). "" when every character
// has a GBK form.
std::string gbk_path_refusal(const std::string& path);
