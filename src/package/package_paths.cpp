/*
 * Turns a package folder into the Windows path that descriptions carry, and words the refusal for
 * a path that GBK cannot hold.
 */
#include "package/package_paths.h"

#include <cstdio>

#include "util/files.h"
#include "util/gbk.h"

namespace {

std::string with_backslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// "U+00F6" for a whole UTF-8 character, "0xF6" for a byte that is none.
std::string character_name(const std::string& utf8) {
    const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    unsigned long code = 0;
    // The bytes C3 B6 give 0x03 << 6 | 0x36 = 0xF6, printed as U+00F6. A lead byte that does not
    // fit the length leaves `code` at 0, which selects the byte form below.
    if (n == 2 && b[0] >= 0xC0 && b[0] < 0xE0) code = (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
    if (n == 3 && b[0] >= 0xE0 && b[0] < 0xF0)
        code = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
    if (n == 4 && b[0] >= 0xF0)
        code = (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
    char text[16];
    if (code == 0)
        snprintf(text, sizeof text, "0x%02X", n > 0 ? b[0] : 0u);
    else
        snprintf(text, sizeof text, "U+%04lX", code);
    return text;
}

}  // namespace

std::string seller_tool_desc_folder(const std::string& package_dir,
                                    const std::string& windows_folder) {
    if (windows_folder.empty()) return "Z:" + with_backslashes(package_dir) + "\\desc";
    // "C:\" shrinks to "C:" here and gets its separator back below, so a package folder pk gives
    // "C:\pk\desc".
    std::string folder = with_backslashes(windows_folder);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\" + last_path_component(package_dir.c_str()) + "\\desc";
}

std::string gbk_path_refusal(const std::string& path) {
    const std::string character = first_char_without_gbk(path.c_str());
    if (character.empty()) return "";
    return "数据包的保存路径中有 GBK 编码里没有的字符 " + character_name(character) +
           "，数据包里的描述图片路径会指不到图片。请选择另一个文件夹或文件名。";
}
