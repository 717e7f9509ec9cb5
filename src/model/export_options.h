// What an export is asked to carry, besides the rules that change values: the four options of
// the main window (or the command line's switches), the generation of the package head and
// whether pictures are fetched at full size. A value handed to each export; nothing reads the
// window's check boxes once an export has started.
#pragma once

// The generations of the package head an export writes: ours of 60 columns, or the seller
// tool's own latest of 67.
inline constexpr int PACKAGE_COLUMNS_60 = 60;
inline constexpr int PACKAGE_COLUMNS_67 = 67;

struct export_options {
    bool properties = true;     // "下载宝贝属性": the item's properties are written
    bool sku_images = true;     // "下载规格图片": SKU pictures are fetched and listed
    bool wireless_desc = true;  // "下载手机端宝贝描述": the mobile description is written
    bool remove_links = true;  // "删除宝贝描述中链接": links of the description are disabled
    int columns = PACKAGE_COLUMNS_60;  // PACKAGE_COLUMNS_60 or PACKAGE_COLUMNS_67
    bool full_size_pictures = true;    // main/SKU pictures fetched without their size suffix
};
