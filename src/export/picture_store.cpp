#include "export/picture_store.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "export/export_control.h"
#include "export/export_session.h"
#include "export/package_item_pictures.h"
#include "export/picture_failures.h"
#include "export/picture_prefetch.h"
#include "util/containers.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"

namespace {

constexpr int TABLE_ENTRIES_PER_ITEM = 32;
constexpr float TABLE_LOAD_FACTOR = 0.75f;

void remember(hash_map* table, const char* address, const std::string& value) {
    hash_map_put(table, strdup(address), strdup(value.c_str()));
}

// Reacts to a fetch that did not store the file. Returns 0, or -1 for the fatal results.
int fetch_failed(export_session& run, hash_map* table, const char* address, int result,
                 const char* error) {
    remember(table, address, "");
    if (result == IMAGE_WRITE_FAILED || result == IMAGE_CREATE_FAILED) {
        const std::string text = result == IMAGE_CREATE_FAILED
                                     ? gbk_from_utf8("任务中断：无法创建新文件，请联系我们的客服。")
                                     : std::string(error);
        (void)run.ports.prompt->ask(notice("错误", box_icon::error, text));
        // The export stops after this image and still writes the finished items.
        run.control->set_write_on_stop(true);
        (void)run.control->stop();
        return -1;
    }
    run.log(gbk_printf("下载失败：%s，返回的错误信息：\r\n%s", log_excerpt(address).c_str(),
                       log_excerpt(error).c_str()));
    return 0;
}

}  // namespace

void export_tables_new(export_session& run) {
    const int capacity = TABLE_ENTRIES_PER_ITEM * (run.count() > 0 ? run.count() : 1);
    run.image_names = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
    run.desc_image_paths = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
}

void export_tables_free(export_session& run) {
    if (run.image_names) hash_map_free(run.image_names, 1);
    if (run.desc_image_paths) hash_map_free(run.desc_image_paths, 1);
    run.image_names = run.desc_image_paths = nullptr;
}

namespace {

hash_map* table_of(const export_session& run, image_kind kind) {
    return kind == image_kind::main ? run.image_names : run.desc_image_paths;
}

// The downloaded picture takes the place of the stored file, whole; when it cannot (a folder
// in its place), the file cannot be made, as when it cannot be created.
void take_its_place(image_work& work) {
    if (!put_in_place(work.part, work.file)) {
        work.result = IMAGE_CREATE_FAILED;
        snprintf(work.error, sizeof work.error, "%s",
                 gbk_from_utf8("图片下载失败：无法创建新文件。").c_str());
    }
    work.part.clear();
}

const char* fault_text(oversize_fault fault) {
    switch (fault) {
        case oversize_fault::unreadable:
            return "无法读取图片";
        case oversize_fault::animation:
            return "动图无法缩小";
        case oversize_fault::no_library:
            return "无法加载图片组件";
        default:
            return "无法重新编码";
    }
}

// A picture that stays above the size limit: logged with the reason and left out. Returns 0.
int left_out(export_session& run, const char* address, const image_work& work) {
    remember(run.image_names, address, "");
    run.log(gbk_printf("图片超过大小限制（%ld 字节），%s，未加入数据包：%s", work.bytes,
                       gbk_from_utf8(fault_text(work.fault)).c_str(),
                       log_excerpt(address).c_str()));
    return 0;
}

// The work of an address that no thread took up ahead of the worker, done now.
image_work work_now(const export_session& run, image_kind kind, const char* address) {
    image_work work = image_work_for(run, kind, address);
    fetch_stage(work);
    if (needs_normalising(work)) normalise_stage(work);
    return work;
}

}  // namespace

image_work image_work_for(const export_session& run, image_kind kind, const char* address) {
    image_work work;
    work.kind = kind;
    work.full_size = run.job.options.full_size_pictures;
    work.address = address;
    if (take_package_picture(run, work)) return work;
    if (kind == image_kind::main) {
        // The salt is part of the name: packages written earlier name their .tbi files so, a
        // re-export overwrites them in place, and the seller tool finds each picture by that
        // name in picture2. Changing it orphans every picture of every earlier package.
        work.digest = md5_lower(work.address + MAIN_PICTURE_SALT);
        work.name = work.digest + ".tbi";
        work.file = run.package_dir + "/" + work.name;
    } else {
        work.digest = md5_lower(work.address);
        work.name = work.digest + "." + desc_image_extension(address);
        work.file = run.desc_dir + "/" + work.name;
    }
    return work;
}

bool image_known(const export_session& run, image_kind kind, const char* address) {
    return hash_map_get(table_of(run, kind), address) != nullptr;
}

int store_image(export_session& run, image_kind kind, const char* address) {
    if (image_known(run, kind, address)) return 1;
    std::unique_ptr<image_work> ahead;
    if (run.prefetch) ahead = run.prefetch->take(kind, address);
    image_work work = ahead ? std::move(*ahead) : work_now(run, kind, address);
    for (const std::string& line : work.log) run.log(line);
    if (work.fault != oversize_fault::none) {
        picture_taken(run, image_failure::none);  // the host answered: it is not gone
        return left_out(run, address, work);
    }
    if (work.result == IMAGE_STORED) take_its_place(work);
    if (work.result != IMAGE_STORED) {
        const int failed = fetch_failed(run, table_of(run, kind), address, work.result, work.error);
        if (failed == 0) picture_taken(run, work.failure);
        return failed;
    }
    picture_taken(run, image_failure::none);
    if (kind == image_kind::description) {
        // The name is ASCII: the GBK folder and it make the path the description names.
        remember(run.desc_image_paths, address, run.seller_desc_dir + "\\" + work.name);
        return 1;
    }
    if (work.normalised == NORMALISE_SHRUNK)
        run.log(gbk_printf("图片超过大小限制，已缩小为 %zux%zu 像素：%s", work.scaled.width,
                           work.scaled.height, log_excerpt(address).c_str()));
    remember(run.image_names, address, work.digest);
    return 1;
}
