#include "export/package_item_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquire/cache.h"
#include "acquire/package_rows.h"
#include "common/frontend.h"
#include "common/item_row.h"
#include "export/desc_images.h"
#include "export/package_items.h"
#include "package/package_files.h"
#include "package/package_item_paths.h"
#include "package/package_pictures.h"
#include "util/containers.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

constexpr size_t COPY_BUFFER = 64 * 1024;
constexpr unsigned PICTURE_FILE_MODE = 0666;  // less the umask, as a downloaded picture

bool is_ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Registers `address` as the package's `picture`. An address that another package's file
// already stands for keeps its first file (logged).
// `entry` is what the list holds: the address, or "pid:vid|address" for a SKU picture.
void enlist(export_run& run, ptr_array* list, const std::string& address, package_picture picture,
            frontend* front, const std::string& entry) {
    // A name another package's file has taken in this export: named after its own file.
    const bool main = !picture.digest.empty();
    const std::string taken_key = (main ? "" : "desc/") + picture.name;
    const auto [taken, fresh] = run.package_names.emplace(taken_key, picture.file);
    if (!fresh && taken->second != picture.file && !run.package_pictures.count(address)) {
        const std::string digest = md5_lower(picture.file);
        if (main) picture.digest = digest;
        const size_t dot = picture.name.rfind('.');
        picture.name = digest + (dot == std::string::npos ? "" : picture.name.substr(dot));
    }
    auto [at, inserted] = run.package_pictures.emplace(address, picture);
    if (!inserted && at->second.file != picture.file)
        front->status_log(
            gbk_printf("%s", gbk_from_utf8(("两个数据包的描述图片路径相同，使用先打开的"
                                            "数据包中的图片：" +
                                            utf8_from_gbk(address.c_str()))
                                               .c_str())
                                 .c_str())
                .c_str());
    ptr_array_push(list, strdup(entry.c_str()));
}

// How often the description names a picture that could not be copied: it is logged once.
std::string mentions_text(const package_picture& picture) {
    if (picture.mentions <= 1) return "";
    return gbk_from_utf8(("（描述中有 " + std::to_string(picture.mentions) + " 处）").c_str());
}

package_folder_index& folder_index(export_run& run, const std::string& folder) {
    std::shared_ptr<package_folder_index>& index = run.package_folders[folder];
    if (!index) index = std::make_shared<package_folder_index>(folder);
    return *index;
}

// Main (type 1) and SKU (type 2) entries into their lists.
void list_entries(export_run& run, item_row* row, const package_row& source,
                  const std::string& column, frontend* front) {
    package_folder_index& index = folder_index(run, source.folder);
    std::vector<picture_entry> entries;
    std::vector<package_problem> problems;
    parse_picture_entries(column, index, 0, &entries, &problems);
    const bool sku_images = run.front->get_check(control_id::option_sku_images);
    for (const picture_entry& entry : entries) {
        if (entry.type == 2 && !sku_images) continue;
        ptr_array* list = entry.type == 1 ? row->main_images : row->sku_images;
        const std::string prefix = entry.type == 2 ? entry.pid_vid + "|" : "";
        // An entry without its file is downloaded from its address when it has one; without
        // either it is reported missing as a failed download.
        if (!entry.present && !entry.url.empty()) {
            ptr_array_push(list, strdup((prefix + entry.url).c_str()));
            continue;
        }
        const package_picture picture{entry.file, source.folder,
                                      std::string(picture_stem(entry.name)),
                                      last_path_component(entry.file.c_str())};
        enlist(run, list, entry.file, picture, front, prefix + entry.file);
    }
}

// The local pictures of a description into `list`, after the web addresses found as for any item.
void list_local_pictures(export_run& run, ptr_array* list, const package_row& source,
                         const std::string& text, const char* key, frontend* front) {
    package_folder_index& index = folder_index(run, source.folder);
    std::vector<desc_picture> pictures;
    size_t used = 0;
    find_desc_pictures(text, key, index, &pictures, &used);
    pictures.resize(used);
    for (const desc_picture& picture : pictures) {
        std::string name = last_path_component(picture.file.c_str());
        if (picture.file.empty() || !is_ascii(name))
            name = md5_lower(source.folder + "\n" + picture.path) + ".jpg";
        // A picture the folder does not hold is copied from where it belongs, and reported.
        const std::string file =
            picture.file.empty() ? desc_picture_place(picture.path, source.folder) : picture.file;
        enlist(run, list, picture.path,
               package_picture{file, source.folder, "", name, picture.count}, front, picture.path);
    }
}

}  // namespace

int read_package_item(export_run& run, item_row* row, frontend* front) {
    package_row source;
    const int found = cache_read_package_row(row->id, &source);
    if (found == 0) return 0;
    cache_sources sources;
    if (found < 0 || cache_read_sources(row->id, &sources) != 1) sources = cache_sources();
    free_image_lists(row);
    row->main_images = ptr_array_new_default();
    row->sku_images = ptr_array_new_default();
    row->desc_images = ptr_array_new_default();
    row->wireless_images = ptr_array_new_default();
    // Whether it is a package's item cannot be told: none of its pictures is fetched from
    // addresses that may stand for the package's files.
    if (found < 0) {
        front->status_log(
            gbk_printf("宝贝 %s 的缓存数据读取失败，不下载它的图片。", row->id).c_str());
        return 1;
    }
    list_entries(run, row, source, sources.picture, front);
    if (extract_desc_images(sources.description.c_str(), row->desc_images) != 1) return 1;
    list_local_pictures(run, row->desc_images, source, sources.description, "description", front);
    if (!run.front->get_check(control_id::option_wireless_desc)) return 1;
    if (extract_wireless_images(sources.wireless_desc.c_str(), row->wireless_images) != 1) return 1;
    list_local_pictures(run, row->wireless_images, source, sources.wireless_desc, "wireless_desc",
                        front);
    return 1;
}

int take_package_picture(const export_run& run, image_work& work) {
    const auto found = run.package_pictures.find(work.address);
    if (found == run.package_pictures.end()) return 0;
    work.source = found->second;
    if (work.kind == image_kind::main) {
        // Named as the package names it, so that a package read and written again keeps its
        // picture column.
        work.digest = work.source.digest;
        work.name = work.source.name;
        work.file = run.package_dir + "/" + work.name;
    } else {
        work.digest = md5_lower(work.address);
        work.name = work.source.name;
        work.file = run.desc_dir + "/" + work.name;
    }
    return 1;
}

int copy_package_picture(image_work& work) {
    const std::string& from = work.source.file;
    if (!file_inside_folder(from, work.source.folder)) {
        snprintf(work.error, sizeof work.error, "%s%s",
                 gbk_from_utf8(file_exists(from.c_str()) ? "图片文件链接到数据包文件夹之外"
                                                         : "数据包文件夹中没有这个图片文件")
                     .c_str(),
                 mentions_text(work.source).c_str());
        return IMAGE_TRANSFER_FAILED;
    }
    bool refused = false;
    std::string why;
    const int in = open_package_picture(from, &refused, &why);
    if (in < 0) {
        snprintf(work.error, sizeof work.error, "%s%s", gbk_from_utf8(why.c_str()).c_str(),
                 mentions_text(work.source).c_str());
        return refused ? IMAGE_REFUSED : IMAGE_TRANSFER_FAILED;
    }
    // The file opened is the one checked: a link put in its place meanwhile is refused too.
    if (!file_inside_folder("/proc/self/fd/" + std::to_string(in), work.source.folder)) {
        close(in);
        snprintf(work.error, sizeof work.error, "%s",
                 gbk_from_utf8("图片文件链接到数据包文件夹之外").c_str());
        return IMAGE_TRANSFER_FAILED;
    }
    const int out = create_beside(work.file, ".part-", PICTURE_FILE_MODE, &work.part);
    if (out < 0) {
        close(in);
        work.part.clear();
        snprintf(work.error, sizeof work.error, "%s",
                 gbk_from_utf8("任务中断：无法创建新文件，请联系我们的客服。").c_str());
        return IMAGE_CREATE_FAILED;
    }
    std::vector<char> buffer(COPY_BUFFER);
    int result = IMAGE_STORED;
    long long copied = 0;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        copied += got;
        if (got > 0 && copied > PACKAGE_PICTURE_MAX_BYTES) {  // grown since it was looked at
            result = IMAGE_REFUSED;
            snprintf(work.error, sizeof work.error, "%s",
                     gbk_from_utf8("数据包中的图片文件超过下载图片的大小限制").c_str());
            break;
        }
        if (got < 0 || write(out, buffer.data(), static_cast<size_t>(got)) != got) {
            result = got < 0 ? IMAGE_TRANSFER_FAILED : IMAGE_WRITE_FAILED;
            snprintf(
                work.error, sizeof work.error, "%s: %s",
                gbk_from_utf8(got < 0 ? "无法读取数据包中的图片文件" : "写入图片文件出错").c_str(),
                strerror(errno));
            break;
        }
    }
    close(in);
    if (close(out) != 0 && result == IMAGE_STORED) result = IMAGE_WRITE_FAILED;
    if (result != IMAGE_STORED) {
        unlink(work.part.c_str());
        work.part.clear();
    }
    return result;
}
