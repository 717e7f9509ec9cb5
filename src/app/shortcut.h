// The desktop shortcut: a launcher file "复制宝贝.desktop" in the user's desktop folder, and the
// marker file that stops the offer to create it.
#pragma once

#include <string>

inline constexpr const char* SHORTCUT_NAME = "复制宝贝";  // UTF-8
inline constexpr const char* NO_SHORTCUT_MARKER = "no_shortcut.txt";

// "<desktop>/复制宝贝.desktop".
std::string shortcut_path(const char* desktop_dir);
// The launcher's text: starts `program` in `work_dir`, both quoted for the launcher format, with
// the picture file `icon` (none when empty).
std::string shortcut_text(const char* program, const char* work_dir, const char* icon = "");
// Writes the launcher (mode 0755, replacing an older one). 1 done, 0 failed.
[[nodiscard]] int create_shortcut(const char* desktop_dir, const char* program,
                                  const char* work_dir, const char* icon = "");

// 1 when the offer is due: no launcher on the desktop and no marker in either folder.
int shortcut_offer_due(const char* desktop_dir, const char* app_dir, const char* data_dir);
// Creates the empty marker in `app_dir`, or in `data_dir` when the program folder cannot take
// it. 1 done, 0 failed.
[[nodiscard]] int write_no_shortcut_marker(const char* app_dir, const char* data_dir);
