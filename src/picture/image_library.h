// The image library (ImageMagick's MagickWand), opened on first use instead of linked: a program
// that never shrinks a picture does not map it and the dozen libraries it brings at start (the
// desktop program's first window waited for them). The calls keep the library's own names and
// types; its headers still give the types.
#pragma once

#include <wand/MagickWand.h>

#include <string>

// Every call of the library the program makes.
#define IMAGE_LIBRARY_CALLS(X)          \
    X(IsMagickWandInstantiated)         \
    X(MagickWandGenesis)                \
    X(NewMagickWand)                    \
    X(DestroyMagickWand)                \
    X(CloneMagickWand)                  \
    X(MagickRelinquishMemory)           \
    X(MagickReadImage)                  \
    X(MagickPingImage)                  \
    X(MagickGetImageDelay)              \
    X(MagickGetNumberImages)            \
    X(MagickGetImageAlphaChannel)       \
    X(MagickSetImageAlphaChannel)       \
    X(MagickGetImageFormat)             \
    X(MagickSetImageFormat)             \
    X(MagickSetImageBackgroundColor)    \
    X(MagickSetImageCompression)        \
    X(MagickGetImageCompressionQuality) \
    X(MagickSetImageCompressionQuality) \
    X(MagickGetImageBlob)               \
    X(MagickGetImageWidth)              \
    X(MagickGetImageHeight)             \
    X(MagickResizeImage)                \
    X(MagickResetIterator)              \
    X(MagickNextImage)                  \
    X(MagickGetResourceLimit)           \
    X(MagickSetResourceLimit)           \
    X(NewPixelWand)                     \
    X(DestroyPixelWand)                 \
    X(PixelSetColor)

struct image_library_calls {
#define IMAGE_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    IMAGE_LIBRARY_CALLS(IMAGE_LIBRARY_MEMBER)
#undef IMAGE_LIBRARY_MEMBER
};

// The library's calls, opened and started (its genesis) once per process, from any thread.
// Null when it cannot be opened or lacks a call; the reason in `why` (may be null), the same
// every time.
const image_library_calls* image_library(std::string* why = nullptr);

// The file the library is opened from (its soname), for messages and tests.
const char* image_library_file();
