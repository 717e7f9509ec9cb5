// The image library as the image tests use it: a wand that frees itself, and the JPEG it
// writes for a file.
#pragma once

#include <wand/MagickWand.h>

#include <string>

struct wand_holder {
    MagickWand* wand = NewMagickWand();
    ~wand_holder() { DestroyMagickWand(wand); }
    wand_holder() = default;
    wand_holder(const wand_holder&) = delete;
    wand_holder& operator=(const wand_holder&) = delete;
};

// The image library's JPEG encoding of the file at `quality`, asked for as the normaliser asks;
// empty when the library cannot read the file.
std::string library_jpeg(const std::string& path, int quality);
