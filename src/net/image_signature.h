// The first bytes that make a file an image the program keeps: those of a JPEG, PNG, GIF or BMP.
// The image fetcher refuses a download without them, and the export a package's picture file.
#pragma once

#include <cstddef>

// Bytes at the start of an image that image_signature_known looks at.
inline constexpr size_t IMAGE_SIGNATURE_BYTES = 2;

// Whether the first `length` bytes of a file are those of a JPEG, PNG, GIF or BMP image (others
// are refused as "下载的图片格式不受支持").
bool image_signature_known(const unsigned char* bytes, size_t length);
