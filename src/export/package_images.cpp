/*
 * Turns a picture address into a file of the data package and a remembered outcome. store_image
 * drives it: it takes work prepared ahead or does that work itself, then passes on the held log
 * lines, renames the part file to its final name and records the outcome in one of the run's two
 * tables. The stages before that (image_work_for, fetch_stage, normalise_stage) carry their state
 * in an image_work and leave the tables and the final rename to store_image, so they can run ahead
 * of the worker. export_tables_new has to come before the first store_image.
 */
#include "export/package_images.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/frontend.h"
#include "export/export_control.h"
#include "export/image_prefetch.h"
#include "export/package_item_images.h"
#include "net/http.h"
#include "picture/full_size_address.h"
#include "util/containers.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/log_sink.h"

namespace {

constexpr int TABLE_ENTRIES_PER_ITEM = 32;
constexpr float TABLE_LOAD_FACTOR = 0.75f;

// The table is given heap copies of both strings, so neither the address nor the value has to
// outlive the call.
void remember(hash_map* table, const char* address, const std::string& value) {
    hash_map_put(table, strdup(address), strdup(value.c_str()));
}

// Reacts to a fetch that did not store the file. Returns 0, or -1 for the fatal results.
int fetch_failed(export_run& run, hash_map* table, const char* address, int result,
                 const char* error) {
    remember(table, address, "");
    // These two results end the export: -3 gets a fixed text, -2 shows the message the fetch left
    // in `error`. Any other failure is only logged, and the export goes on without the picture.
    if (result == -2 || result == -3) {
        const std::string text = result == -3
                                     ? gbk_from_utf8("任务中断：无法创建新文件，请联系我们的客服。")
                                     : std::string(error);
        run.front->message_box(box_owner::main_window, gbk_from_utf8("错误").c_str(),
                               box_icon::error, box_buttons::ok, text.c_str());
        // The export stops after this image and still writes the finished items.
        run.control->set_write_on_stop(true);
        (void)run.control->stop();
        return -1;
    }
    run.front->status_log(gbk_printf("下载失败：%s，返回的错误信息：\r\n%s",
                                     log_excerpt(address).c_str(), log_excerpt(error).c_str())
                              .c_str());
    return 0;
}

}  // namespace

void export_tables_new(export_run& run) {
    // Counts at least one item, so the capacity is never zero: 10 items give 320, and 0 items give
    // 32.
    const int capacity = TABLE_ENTRIES_PER_ITEM * (run.items > 0 ? run.items : 1);
    run.image_names = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
    run.desc_image_paths = hash_map_new(string_hash, same_text, capacity, TABLE_LOAD_FACTOR);
}

// Skips tables that were never made and resets both pointers, so a second call does nothing.
void export_tables_free(export_run& run) {
    if (run.image_names) hash_map_free(run.image_names, 1);
    if (run.desc_image_paths) hash_map_free(run.desc_image_paths, 1);
    run.image_names = run.desc_image_paths = nullptr;
}

std::string md5_lower(const std::string& text) {
    // 32 hex digits and the terminating zero; the loop below runs over the zero too and leaves it
    // as it is.
    char digest[33];
    md5_hex(text.data(), text.size(), digest);
    for (char& c : digest) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return digest;
}

// Tries an exact match, then a known extension inside a longer one, then falls back to "jpg". So
// "PNG" gives "png", "jpgx" gives "jpg" and "webp" gives "jpg".
std::string desc_image_extension(const char* address) {
    static const char* const known[] = {"jpg", "jpeg", "png", "gif", "bmp"};
    char found[8] = {0};  // at most 7 characters
    if (!url_extension(address, found, sizeof found - 1)) return "jpg";
    std::string extension = found;
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The exact match has to come first: the substring test below would turn "jpeg" into "jpg".
    for (const char* k : known)
        if (extension == k) return extension;
    if (extension.find("jpg") != std::string::npos || extension.find("jpeg") != std::string::npos)
        return "jpg";
    for (const char* k : {"png", "gif", "bmp"})
        if (extension.find(k) != std::string::npos) return k;
    return "jpg";
}

// With `full_size` set, the full-size address is tried first if it differs from the given one.
// Failing to write or create the file ends the attempt there, since another address would meet the
// same disk; any other failure falls back to the given address.
int fetch_package_image(const char* address, const char* file, std::string* part, char* error,
                        bool full_size, image_failure* failure) {
    if (full_size) {
        const std::string full = full_size_address(address);
        if (full != address) {
            const int result = fetch_image_part(full.c_str(), file, part, error, 1, 0, failure);
            if (result == IMAGE_STORED || result == IMAGE_WRITE_FAILED ||
                result == IMAGE_CREATE_FAILED)
                return result;
            log_line(gbk_printf("原图下载失败，改为下载原地址：%s", log_excerpt(address).c_str())
                         .c_str());
            // Clears the first attempt's message so that it can't be taken for the second one's.
            error[0] = '\0';
        }
    }
    return fetch_image_part(address, file, part, error, 1, 0, failure);
}

namespace {

// An address used both as a main and as a description picture has an entry in each table and is
// handled once for each kind.
hash_map* table_of(const export_run& run, image_kind kind) {
    return kind == image_kind::main ? run.image_names : run.desc_image_paths;
}

// The downloaded picture takes the place of the stored file, whole; when it cannot (a folder
// in its place), the file cannot be made, as when it cannot be created.
void put_in_place(image_work& work) {
    if (rename(work.part.c_str(), work.file.c_str()) != 0) {
        unlink(work.part.c_str());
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
        default:
            return "无法重新编码";
    }
}

// A picture that stays above the size limit: logged with the reason and left out. Returns 0.
int left_out(export_run& run, const char* address, const image_work& work) {
    // Only main pictures are measured in fetch_stage, so the entry always belongs in image_names.
    // The size logged below is the one measured before normalising.
    remember(run.image_names, address, "");
    run.front->status_log(gbk_printf("图片超过大小限制（%ld 字节），%s，未加入数据包：%s",
                                     work.bytes, gbk_from_utf8(fault_text(work.fault)).c_str(),
                                     log_excerpt(address).c_str())
                              .c_str());
    return 0;
}

// The work of an address that no thread took up ahead of the worker, done now.
image_work work_now(const export_run& run, image_kind kind, const char* address) {
    image_work work = image_work_for(run, kind, address);
    fetch_stage(work);
    if (needs_normalising(work)) normalise_stage(work);
    return work;
}

}  // namespace

image_work image_work_for(const export_run& run, image_kind kind, const char* address) {
    image_work work;
    work.kind = kind;
    work.full_size = run.options.full_size_pictures;
    work.address = address;
    // A work that take_package_picture accepts is returned as it stands, without the names derived
    // below; fetch_stage then copies it if a source file is set.
    if (take_package_picture(run, work)) return work;
    if (kind == image_kind::main) {
        // The suffix gives a main picture a different digest from a description picture of the
        // same address. The file name depends on the address alone, so the same address leads to
        // the same file.
        work.digest = md5_lower(work.address + "---abc");
        work.name = work.digest + ".tbi";
        work.file = run.package_dir + "/" + work.name;
    } else {
        work.digest = md5_lower(work.address);
        work.name = work.digest + "." + desc_image_extension(address);
        work.file = run.desc_dir + "/" + work.name;
    }
    return work;
}

void fetch_stage(image_work& work) {
    // The lines go into work.log instead of straight out; store_image passes them on when the
    // worker reaches this picture, which keeps the log in the job's order.
    log_capture capture(&work.log);
    const char* address = work.address.c_str();
    const char* file = work.file.c_str();
    // Main and SKU pictures: one call, which may try a full-size address first.
    work.result =
        !work.source.file.empty() ? copy_package_picture(work)
        : work.kind == image_kind::main
            ? fetch_package_image(address, file, &work.part, work.error, work.full_size, &work.failure)
            : fetch_image_part(address, file, &work.part, work.error, 1, 0, &work.failure);
    // Most pictures are within the limit: they need no turn on a normalising thread.
    if (work.kind == image_kind::main && work.result == IMAGE_STORED) {
        // Measures the part file, as nothing stands under the final name yet. A picture of 511999
        // bytes passes; one of 512000 is oversize.
        work.bytes = file_size(work.part.c_str());
        work.oversize = work.bytes > IMAGE_SIZE_LIMIT;
    }
}

bool needs_normalising(const image_work& work) {
    return work.oversize;
}

// Works on the part file, so it must run after fetch_stage and before store_image renames the
// part.
void normalise_stage(image_work& work) {
    work.normalised =
        normalise_image(work.part.c_str(), IMAGE_SIZE_LIMIT, &work.scaled, &work.fault);
    if (work.fault == oversize_fault::none) return;
    // The package would carry a picture the marketplace refuses: left out as a failed download.
    unlink(work.part.c_str());
    work.part.clear();
    work.result = IMAGE_REFUSED;
}

// True once the address has an outcome of either sort: failed and left-out pictures are remembered
// too, so later items that share the address don't fetch it again.
bool image_known(const export_run& run, image_kind kind, const char* address) {
    return hash_map_get(table_of(run, kind), address) != nullptr;
}

// Returns 1 when the picture is stored or its address is already known, even from an earlier
// failure; 0 when it failed or was left out and the export goes on; -1 when the export has been
// told to stop.
int store_image(export_run& run, image_kind kind, const char* address) {
    if (image_known(run, kind, address)) return 1;
    std::unique_ptr<image_work> ahead;
    if (run.prefetch) ahead = run.prefetch->take(kind, address);
    image_work work = ahead ? std::move(*ahead) : work_now(run, kind, address);
    for (const std::string& line : work.log) run.front->status_log(line.c_str());
    // Has to be tested before the result: normalise_stage also sets IMAGE_REFUSED, which
    // fetch_failed would report as a failed download.
    if (work.fault != oversize_fault::none) {
        picture_taken(run, image_failure::none);  // the host answered: it is not gone
        return left_out(run, address, work);
    }
    if (work.result == IMAGE_STORED) put_in_place(work);
    // Tested afresh, because put_in_place changes the result when the rename fails.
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
    // normalise_image answers 2 when it had to reduce the dimensions, and only then is work.scaled
    // filled in. A picture re-encoded at its own dimensions gives 1 and isn't logged.
    if (work.normalised == 2)
        run.front->status_log(gbk_printf("图片超过大小限制，已缩小为 %zux%zu 像素：%s",
                                         work.scaled.width, work.scaled.height,
                                         log_excerpt(address).c_str())
                                  .c_str());
    // Main pictures are remembered by the bare digest, without folder or ".tbi", whereas the
    // description table holds a whole path.
    remember(run.image_names, address, work.digest);
    return 1;
}
