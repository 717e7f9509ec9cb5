#include "export/package_item_pictures.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ports.h"
#include "export/desc_images.h"
#include "export/export_session.h"
#include "package/package_item_paths.h"
#include "package/package_pictures.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

bool is_ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Registers `address` as the package's `picture`. An address that another package's file
// already stands for keeps its first file (logged).
// `entry` is what the list holds: the address, or "pid:vid|address" for a SKU picture.
void enlist(export_session& run, std::vector<std::string>& list, const std::string& address,
            package_picture picture, log_port* log, const std::string& entry) {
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
        log->log(gbk_from_utf8("两个数据包的描述图片路径相同，使用先打开的数据包中的图片：") +
                 address);
    list.push_back(entry);
}

package_folder_index& folder_index(export_session& run, const std::string& folder) {
    std::shared_ptr<package_folder_index>& index = run.package_folders[folder];
    if (!index) index = std::make_shared<package_folder_index>(folder);
    return *index;
}

// Main (type 1) and SKU (type 2) entries into their lists.
void list_entries(export_session& run, export_item& item, const std::string& column,
                  log_port* log) {
    const package_source& source = item.source;
    package_folder_index& index = folder_index(run, source.folder);
    std::vector<picture_entry> entries;
    std::vector<package_problem> problems;
    parse_picture_entries(column, index, 0, &entries, &problems);
    const bool sku_images = run.job.options.sku_images;
    for (const picture_entry& entry : entries) {
        if (entry.type == 2 && !sku_images) continue;
        std::vector<std::string>& list = entry.type == 1 ? item.main_pictures : item.sku_pictures;
        const std::string prefix = entry.type == 2 ? entry.pid_vid + "|" : "";
        // An entry without its file is downloaded from its address when it has one; without
        // either it is reported missing as a failed download.
        if (!entry.present && !entry.url.empty()) {
            list.push_back(prefix + entry.url);
            continue;
        }
        const package_picture picture{entry.file, source.folder,
                                      std::string(picture_stem(entry.name)),
                                      last_path_component(entry.file.c_str())};
        enlist(run, list, entry.file, picture, log, prefix + entry.file);
    }
}

// The local pictures of a description into `list`, after the web addresses found as for any item.
void list_local_pictures(export_session& run, std::vector<std::string>& list,
                         const package_source& source, const std::string& text, const char* key,
                         log_port* log) {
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
               package_picture{file, source.folder, "", name, picture.count}, log, picture.path);
    }
}

}  // namespace

void read_package_item(export_session& run, export_item& item, log_port* log) {
    const stored_item& row = item.row;
    list_entries(run, item, row.picture, log);
    if (extract_desc_images(row.description, &item.desc_pictures) != 1) return;
    list_local_pictures(run, item.desc_pictures, item.source, row.description, "description", log);
    if (!run.job.options.wireless_desc) return;
    if (extract_wireless_images(row.wireless_desc, &item.wireless_pictures) != 1) return;
    list_local_pictures(run, item.wireless_pictures, item.source, row.wireless_desc,
                        "wireless_desc", log);
}

int take_package_picture(const export_session& run, image_work& work) {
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
