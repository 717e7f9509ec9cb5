/*
 * Brings one picture to disk as a temporary file beside its final path, by download or by copying
 * it out of a package's folder, and has a main picture above the size limit shrunk. All state
 * travels in the image_work: fetch_stage fills the result, the part file and, for a stored main
 * picture, the oversize flag that needs_normalising reads; normalise_stage then works on that same
 * part file. The stages of one work must run in this order and never at once, as nothing here
 * locks it. The final file is left alone: store_image puts the part in its place.
 */
#include "export/picture_work.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/http.h"
#include "package/package_files.h"
#include "package/package_item_paths.h"
#include "picture/full_size_address.h"
#include "util/digest.h"
#include "util/files.h"
#include "util/gbk.h"
#include "util/gbk_printf.h"
#include "util/log_sink.h"

namespace {

constexpr size_t COPY_BUFFER = 64 * 1024;
constexpr unsigned PICTURE_FILE_MODE = 0666;  // less the umask, as a downloaded picture

}  // namespace

std::string md5_lower(const std::string& text) {
    // 32 hex digits and the terminator that ends the returned string.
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
    // Reached when no known extension matches exactly: "JPG_Q90" is lowered to "jpg_q90" and gives
    // "jpg". An exact "jpeg" was returned above as it is, while one merely containing it becomes
    // "jpg".
    if (extension.find("jpg") != std::string::npos || extension.find("jpeg") != std::string::npos)
        return "jpg";
    for (const char* k : {"png", "gif", "bmp"})
        if (extension.find(k) != std::string::npos) return k;
    return "jpg";
}

int fetch_package_image(const char* address, const char* file, std::string* part, char* error,
                        bool full_size, image_failure* failure) {
    if (full_size) {
        const std::string full = full_size_address(address);
        if (full != address) {
            const int result = fetch_image_part(full.c_str(), file, part, error, 1, 0, failure);
            // Besides success, the file-system failures return here: the address as given would be
            // written to the same folder, so a second download could not cure them.
            if (result == IMAGE_STORED || result == IMAGE_WRITE_FAILED ||
                result == IMAGE_CREATE_FAILED)
                return result;
            log_line(gbk_printf("原图下载失败，改为下载原地址：%s", log_excerpt(address).c_str())
                         .c_str());
            // The message of the first attempt must not pass for that of the second.
            error[0] = '\0';
        }
    }
    return fetch_image_part(address, file, part, error, 1, 0, failure);
}

void fetch_stage(image_work& work) {
    // Lines logged on a pool thread wait in work.log until store_image logs them in list order.
    log_capture capture(&work.log);
    const char* address = work.address.c_str();
    const char* file = work.file.c_str();
    // Main and SKU pictures: one call, which may try a full-size address first.
    work.result =
        !work.source.file.empty() ? copy_package_picture(work)
        : work.kind == image_kind::main
            ? fetch_package_image(address, file, &work.part, work.error, work.full_size,
                                  &work.failure)
            : fetch_image_part(address, file, &work.part, work.error, 1, 0, &work.failure);
    // Most pictures are within the limit: they need no turn on a normalising thread.
    if (work.kind == image_kind::main && work.result == IMAGE_STORED) {
        // Copied pictures are measured too. A file of exactly the limit is not oversize; the size
        // is kept for the log line of a picture left out.
        work.bytes = file_size(work.part.c_str());
        work.oversize = work.bytes > IMAGE_SIZE_LIMIT;
    }
}

bool needs_normalising(const image_work& work) {
    return work.oversize;
}

// Works on the part file in place, so store_image finds the result under the same name. After a
// fault the result is no longer IMAGE_STORED, but store_image tests the fault first and logs an
// oversize picture, not a failed download.
void normalise_stage(image_work& work) {
    work.normalised =
        normalise_image(work.part.c_str(), IMAGE_SIZE_LIMIT, &work.scaled, &work.fault);
    if (work.fault == oversize_fault::none) return;
    // The package would carry a picture the marketplace refuses: left out as a failed download.
    unlink(work.part.c_str());
    work.part.clear();
    work.result = IMAGE_REFUSED;
}

// How often the description names a picture that could not be copied: it is logged once.
std::string mentions_text(const package_picture& picture) {
    if (picture.mentions <= 1) return "";
    return gbk_from_utf8(("（描述中有 " + std::to_string(picture.mentions) + " 处）").c_str());
}

int copy_package_picture(image_work& work) {
    const std::string& from = work.source.file;
    // The check fails for a missing file as well, so file_exists only picks the message.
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
    // On the heap, as this may run on a pool thread's stack.
    std::vector<char> buffer(COPY_BUFFER);
    int result = IMAGE_STORED;
    long long copied = 0;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got == 0) break;
        // A failed read adds -1, which does no harm: the loop ends below before the count is used
        // again.
        copied += got;
        if (got > 0 && copied > PACKAGE_PICTURE_MAX_BYTES) {  // grown since it was looked at
            result = IMAGE_REFUSED;
            snprintf(work.error, sizeof work.error, "%s",
                     gbk_from_utf8("数据包中的图片文件超过下载图片的大小限制").c_str());
            break;
        }
        // A write that takes fewer bytes than were read counts as failed, so no truncated picture
        // is stored.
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
    // The close stands first in the condition so that it runs after a failed copy too; an earlier
    // failure keeps its own result.
    if (close(out) != 0 && result == IMAGE_STORED) result = IMAGE_WRITE_FAILED;
    if (result != IMAGE_STORED) {
        unlink(work.part.c_str());
        work.part.clear();
    }
    return result;
}
