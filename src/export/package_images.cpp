#include "export/package_images.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/frontend.h"
#include "common/shared_state.h"
#include "export/export_text.h"
#include "export/normalise_image.h"
#include "net/http.h"
#include "net/image_fetcher.h"
#include "util/containers.h"
#include "util/digest.h"
#include "util/gbk.h"

namespace {

constexpr int TABLE_ENTRIES_PER_ITEM = 32;
constexpr float TABLE_LOAD_FACTOR = 0.75f;

void remember(hash_map* table, const char* address, const std::string& value) {
    hash_map_put(table, strdup(address), strdup(value.c_str()));
}

// Reacts to a fetch that did not store the file. Returns 0, or -1 for the fatal results.
int fetch_failed(export_run& run, hash_map* table, const char* address, int result,
                 const char* error) {
    remember(table, address, "");
    if (result == -2 || result == -3) {
        const std::string text = result == -3
                                     ? gbk_from_utf8("任务中断：无法创建新文件，请联系我们的客服。")
                                     : std::string(error);
        run.front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(),
                               box_icon::error, box_buttons::ok, text.c_str());
        // The export stops after this image and still writes the finished items.
        write_on_stop = 1;
        package_worker_state = export_state::stopping;
        return -1;
    }
    run.front->status_log(gbk_printf("下载失败：%s，返回的错误信息：\r\n%s",
                                     log_excerpt(address).c_str(), log_excerpt(error).c_str())
                              .c_str());
    return 0;
}

}  // namespace

void export_tables_new(export_run& run) {
    const int capacity = TABLE_ENTRIES_PER_ITEM * (run.items > 0 ? run.items : 1);
    run.image_names = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
    run.desc_image_paths = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
}

void export_tables_free(export_run& run) {
    if (run.image_names) hash_map_free(run.image_names, 1);
    if (run.desc_image_paths) hash_map_free(run.desc_image_paths, 1);
    run.image_names = run.desc_image_paths = nullptr;
}

std::string md5_lower(const std::string& text) {
    char digest[33];
    md5_hex(text.data(), text.size(), digest);
    for (char& c : digest) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return digest;
}

std::string desc_image_extension(const char* address) {
    static const char* const known[] = {"jpg", "jpeg", "png", "gif", "bmp"};
    char found[8] = {0};  // at most 7 characters
    if (!url_extension(address, found, sizeof found - 1)) return "jpg";
    std::string extension = found;
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (const char* k : known)
        if (extension == k) return extension;
    if (extension.find("jpg") != std::string::npos || extension.find("jpeg") != std::string::npos)
        return "jpg";
    for (const char* k : {"png", "gif", "bmp"})
        if (extension.find(k) != std::string::npos) return k;
    return "jpg";
}

int store_main_image(export_run& run, const char* address) {
    if (hash_map_get(run.image_names, address)) return 1;
    const std::string digest = md5_lower(std::string(address) + "---abc");
    const std::string file = run.package_dir + "/" + digest + ".tbi";
    char error[IMAGE_ERROR_SIZE] = {0};
    const int result = fetch_image(address, file.c_str(), error, 1, 0);
    if (result != 1) return fetch_failed(run, run.image_names, address, result, error);
    image_size scaled;
    if (normalise_image(file.c_str(), IMAGE_SIZE_LIMIT, &scaled) == 2)
        run.front->status_log(gbk_printf("图片超过大小限制，已缩小为 %zux%zu 像素：%s",
                                         scaled.width, scaled.height, log_excerpt(address).c_str())
                                  .c_str());
    remember(run.image_names, address, digest);
    return 1;
}

int store_desc_image(export_run& run, const char* address) {
    if (hash_map_get(run.desc_image_paths, address)) return 1;
    const std::string name = md5_lower(address) + "." + desc_image_extension(address);
    const std::string file = run.desc_dir + "/" + name;
    char error[IMAGE_ERROR_SIZE] = {0};
    const int result = fetch_image(address, file.c_str(), error, 1, 0);
    if (result != 1) return fetch_failed(run, run.desc_image_paths, address, result, error);
    // The name is ASCII: the GBK folder and it make the path the description names.
    remember(run.desc_image_paths, address, run.seller_desc_dir + "\\" + name);
    return 1;
}
