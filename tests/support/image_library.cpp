/*
 * Decodes a picture with the image library and encodes it again in memory as a JPEG, so that tests
 * can compare bytes with it.
 */
#include "support/image_library.h"

std::string library_jpeg(const std::string& path, int quality) {
    wand_holder w;
    if (MagickReadImage(w.wand, path.c_str()) != MagickTrue) return {};
    MagickSetImageCompression(w.wand, JPEGCompression);
    MagickSetImageFormat(w.wand, "JPEG");
    MagickSetImageCompressionQuality(w.wand, quality);
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(w.wand, &length);
    if (!blob) return {};
    // The blob is the library's memory, so it is copied here and then released through the
    // library's own call.
    std::string bytes(reinterpret_cast<char*>(blob), length);
    MagickRelinquishMemory(blob);
    return bytes;
}
