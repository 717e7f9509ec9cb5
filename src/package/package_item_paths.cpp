/*
 * Checks an item's pictures, then its description's, and returns the first reason found, relying
 * on the `inside` flags already set.
 */
#include "package/package_item_paths.h"

#include <string_view>

#include "package/package_pictures.h"
#include "util/gbk.h"

namespace {

std::string quoted(const std::string& gbk) {
    return "\"" + utf8_from_gbk(log_excerpt(gbk).c_str()) + "\"";
}

}  // namespace

std::string unsafe_package_paths(const package_item& item, const std::string& folder) {
    for (const picture_entry& entry : item.pictures) {
        if (!relative_inside(entry.name))
            return "图片名含有 \"..\" 或是绝对路径: " + quoted(entry.name);
        if (entry.present && !entry.inside)
            return "图片文件链接到数据包文件夹之外: " + quoted(entry.name);
    }
    for (const desc_picture& picture : item.desc_pictures) {
        // Comes before the prefix test below, which compares text only and would let "/a/pkg/../x"
        // pass for folder "/a/pkg".
        if (has_parent_part(picture.path))
            return "描述中的图片路径含有 \"..\": " + quoted(picture.path);
        // The added slash keeps "/a/pkg2/x" from matching folder "/a/pkg"; `folder` must therefore
        // not end in one.
        if (!picture.path.empty() && picture.path[0] == '/' &&
            picture.path.compare(0, folder.size() + 1, folder + "/") != 0)
            return "描述中的图片路径在数据包文件夹之外: " + quoted(picture.path);
        if (!picture.file.empty() && !picture.inside)
            return "描述中的图片文件链接到数据包文件夹之外: " + quoted(picture.path);
    }
    return "";
}
